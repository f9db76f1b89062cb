-- What step 5 did to the history of step 4: the summary of step 3, its triggers
-- and its index dropped; the runs are read as they are.
BEGIN;
DROP TRIGGER IF EXISTS runs_digest_insert;
DROP TRIGGER IF EXISTS runs_digest_update;
DROP TRIGGER IF EXISTS runs_digest_delete;
DROP INDEX IF EXISTS runs_ranked;
DROP TABLE IF EXISTS run_digest;
DROP TABLE IF EXISTS run_summary;
PRAGMA user_version = 5;
COMMIT;
