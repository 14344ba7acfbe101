-- Description: Rows of two tables joined on a key|
SELECT a.*, b.*
FROM schema_name.table_a a
JOIN schema_name.table_b b ON b.a_id = a.id
WHERE a.id = :id;
