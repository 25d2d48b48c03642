-- User-defined task groups; a task may point at one (soft reference). tasks.group_name stays
-- until the data migration has turned its values into groups.
CREATE TABLE task_groups (
    id   TEXT PRIMARY KEY,
    name TEXT NOT NULL
);

ALTER TABLE tasks ADD COLUMN group_id TEXT;
