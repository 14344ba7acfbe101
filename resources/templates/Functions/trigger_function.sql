-- Description: A trigger function and the trigger that calls it|
CREATE OR REPLACE FUNCTION schema_name.table_name_changed()
RETURNS trigger
LANGUAGE plpgsql
AS $$
BEGIN
    NEW.changed_at := now();
    RETURN NEW;
END;
$$;

CREATE TRIGGER table_name_changed
    BEFORE INSERT OR UPDATE ON schema_name.table_name
    FOR EACH ROW EXECUTE FUNCTION schema_name.table_name_changed();
