-- Free-text group of a task. Superseded by task_groups (008); kept for the data migration that
-- turns these names into groups.
ALTER TABLE tasks ADD COLUMN group_name TEXT;
