-- A task's status now follows from its dates. Tasks that were 'active', or that were finished
-- without a start, count as started when they were created, so their status stays what it was.
UPDATE tasks
SET started_at = created_at
WHERE started_at IS NULL AND (type = 'active' OR done_at IS NOT NULL);

-- Then drop the type column by rebuilding the table (copy before drop).
CREATE TABLE tasks_new (
    id           TEXT PRIMARY KEY,
    project_ids  TEXT NOT NULL DEFAULT '[]',
    deadline_id  TEXT,
    node_id      TEXT,
    context_id   TEXT,
    context_type TEXT,
    title        TEXT NOT NULL,
    started_at   DATETIME,
    done_at      DATETIME,
    attributes   TEXT NOT NULL DEFAULT '{}',
    nodes        TEXT NOT NULL DEFAULT '[]',
    created_at   DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
    updated_at   DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP
);

INSERT INTO tasks_new (id, project_ids, deadline_id, node_id, context_id, context_type, title,
                       started_at, done_at, attributes, nodes, created_at, updated_at)
SELECT id, project_ids, deadline_id, node_id, context_id, context_type, title,
       started_at, done_at, attributes, nodes, created_at, updated_at
FROM tasks;

DROP TABLE tasks;

ALTER TABLE tasks_new RENAME TO tasks;
