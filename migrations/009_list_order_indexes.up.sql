-- Indexes that serve the lists' filters and ORDER BY clauses, so that a list walks an index in
-- order instead of sorting every row into a temporary B-tree on each call.
CREATE INDEX IF NOT EXISTS idx_projects_created ON projects(created_at);
CREATE INDEX IF NOT EXISTS idx_wiki_pages_project_position ON wiki_pages(project_id, position);
CREATE INDEX IF NOT EXISTS idx_meeting_notes_project_date ON meeting_notes(project_id, date);
CREATE INDEX IF NOT EXISTS idx_actors_project_name ON actors(project_id, name);
CREATE INDEX IF NOT EXISTS idx_tasks_created ON tasks(created_at);
CREATE INDEX IF NOT EXISTS idx_reminders_trigger_at ON reminders(trigger_at);
CREATE INDEX IF NOT EXISTS idx_reminders_dismissed_trigger ON reminders(dismissed, trigger_at);
CREATE INDEX IF NOT EXISTS idx_reminders_project_trigger ON reminders(project_id, trigger_at);
CREATE INDEX IF NOT EXISTS idx_deadlines_date ON deadlines(date);
CREATE INDEX IF NOT EXISTS idx_deadlines_project_date ON deadlines(project_id, date);
CREATE INDEX IF NOT EXISTS idx_topics_project_created ON topics(project_id, created_at);
CREATE INDEX IF NOT EXISTS idx_topic_links_topic_created ON topic_links(topic_id, created_at);
CREATE INDEX IF NOT EXISTS idx_threads_topic_created ON threads(topic_id, created_at);
CREATE INDEX IF NOT EXISTS idx_messages_thread_created ON messages(thread_id, created_at);
CREATE INDEX IF NOT EXISTS idx_statuses_name ON statuses(name);
CREATE INDEX IF NOT EXISTS idx_task_groups_name ON task_groups(name);
