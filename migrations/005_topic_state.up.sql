-- Topics can be closed with a resolution.
ALTER TABLE topics ADD COLUMN state TEXT NOT NULL DEFAULT 'open';
ALTER TABLE topics ADD COLUMN resolution TEXT NOT NULL DEFAULT '';
