-- Description: A function that returns rows of a table|
CREATE OR REPLACE FUNCTION schema_name.rows_of(p_from date)
RETURNS SETOF schema_name.table_name
LANGUAGE sql STABLE
AS $$
    SELECT * FROM schema_name.table_name WHERE created_on >= p_from;
$$;
