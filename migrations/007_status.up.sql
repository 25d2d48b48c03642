-- User-defined task statuses; a task may point at one (soft reference).
CREATE TABLE statuses (
    id   TEXT PRIMARY KEY,
    name TEXT NOT NULL
);

ALTER TABLE tasks ADD COLUMN status_id TEXT;
