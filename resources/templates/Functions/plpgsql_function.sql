-- Description: A PL/pgSQL function with one parameter and a result|
CREATE OR REPLACE FUNCTION schema_name.function_name(p_id integer)
RETURNS integer
LANGUAGE plpgsql
AS $$
DECLARE
    v_result integer;
BEGIN
    SELECT count(*) INTO v_result FROM schema_name.table_name WHERE id = p_id;
    RETURN v_result;
END;
$$;
