-- Append-only activity log. No foreign keys: entries outlive what they describe.
CREATE TABLE activity_entries (
    id          TEXT PRIMARY KEY,
    kind        TEXT NOT NULL,
    resource_id TEXT NOT NULL,
    project_id  TEXT NOT NULL DEFAULT '',
    snippet     TEXT NOT NULL DEFAULT '',
    created_at  DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP
);

CREATE INDEX idx_activity_created ON activity_entries(created_at);
