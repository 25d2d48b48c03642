-- Reminders may stand without a project. SQLite cannot drop NOT NULL in place, so the table is
-- rebuilt; the statements must run in this order (copy before drop). The trigger index goes with
-- the old table.

CREATE TABLE reminders_new (
    id           TEXT PRIMARY KEY,
    project_id   TEXT REFERENCES projects(id) ON DELETE CASCADE,
    node_id      TEXT,
    context_id   TEXT,
    context_type TEXT,
    message      TEXT NOT NULL,
    trigger_at   DATETIME NOT NULL,
    dismissed    INTEGER NOT NULL DEFAULT 0,
    created_at   DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP
);

INSERT INTO reminders_new (id, project_id, node_id, context_id, context_type, message, trigger_at,
                           dismissed, created_at)
SELECT id, project_id, node_id, context_id, context_type, message, trigger_at, dismissed, created_at
FROM reminders;

DROP TABLE reminders;

ALTER TABLE reminders_new RENAME TO reminders;
