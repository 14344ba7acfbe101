-- Description: A foreign key between two tables|
ALTER TABLE schema_name.child_table
    ADD CONSTRAINT child_table_parent_fk
    FOREIGN KEY (parent_id) REFERENCES schema_name.parent_table (id)
    ON DELETE CASCADE;
