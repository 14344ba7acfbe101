-- Description: A table with a generated key, a unique column and a timestamp|
CREATE TABLE schema_name.table_name (
    id         integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    code       varchar(20) NOT NULL UNIQUE,
    name       text NOT NULL,
    created_at timestamptz NOT NULL DEFAULT now()
);
