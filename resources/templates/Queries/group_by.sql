-- Description: Counts per group, largest first|
SELECT column_name, count(*) AS rows_in_group
FROM schema_name.table_name
GROUP BY column_name
ORDER BY rows_in_group DESC;
