-- What step 4 added to the history of step 3: the queue of posts to a ranking
-- server, one posted, one refused, one waiting.
BEGIN;
CREATE TABLE outbox (
  run INTEGER PRIMARY KEY REFERENCES runs (id) ON DELETE CASCADE,
  key TEXT NOT NULL UNIQUE,
  body BLOB NOT NULL,
  state INTEGER NOT NULL DEFAULT 0 CHECK (state BETWEEN 0 AND 2),
  reason TEXT
);
CREATE INDEX outbox_waiting ON outbox (run) WHERE state = 0;
INSERT INTO outbox VALUES(6,'key-3',X'7b2274223a337d',1,NULL);
INSERT INTO outbox VALUES(7,'key-4',X'7b2274223a347d',2,'too fast');
INSERT INTO outbox VALUES(8,'key-5',X'7b2274223a357d',0,NULL);
PRAGMA user_version = 4;
COMMIT;
