-- Description: A tree walked with a recursive common table expression|
WITH RECURSIVE tree AS (
    SELECT id, parent_id, name, 1 AS depth
    FROM schema_name.table_name
    WHERE parent_id IS NULL
  UNION ALL
    SELECT c.id, c.parent_id, c.name, t.depth + 1
    FROM schema_name.table_name c
    JOIN tree t ON c.parent_id = t.id
)
SELECT * FROM tree ORDER BY depth, name;
