-- Description: An index built without locking out writers|
CREATE INDEX CONCURRENTLY table_name_column_name_idx
    ON schema_name.table_name (column_name);
