-- Full-text search: one row per searchable record in search_docs, its title and text in the
-- trigram table search_text under the same rowid. The program keeps both in step with each
-- write through triggers it adds on its own connection, and rebuilds them when they are missing
-- or do not hold as many records as the tables.
CREATE TABLE IF NOT EXISTS search_docs (
    doc        INTEGER PRIMARY KEY,
    kind       TEXT NOT NULL,
    id         TEXT NOT NULL,
    project_id TEXT NOT NULL DEFAULT '',
    topic_id   TEXT NOT NULL DEFAULT '',
    thread_id  TEXT NOT NULL DEFAULT '',
    sort_time  INTEGER NOT NULL DEFAULT 0,
    node_spans TEXT NOT NULL DEFAULT '',
    UNIQUE (kind, id)
);

CREATE INDEX IF NOT EXISTS idx_search_docs_sort ON search_docs(sort_time, kind, id);

CREATE VIRTUAL TABLE IF NOT EXISTS search_text USING fts5(title, body, tokenize = 'trigram');
