-- What step 3 added to the history of step 2: a summary of the runs kept in
-- step by triggers, and an index of the ranked runs.
BEGIN;
CREATE TABLE run_digest (
  block INTEGER PRIMARY KEY,
  runs TEXT NOT NULL
);
CREATE TABLE run_summary (
  one INTEGER PRIMARY KEY CHECK (one = 1),
  whole INTEGER NOT NULL,
  best_a INTEGER,
  best_b INTEGER,
  best_c INTEGER,
  best_d INTEGER,
  best_e INTEGER,
  best_f INTEGER,
  best_g INTEGER,
  best_h INTEGER,
  best_i INTEGER,
  best_j INTEGER,
  best_k INTEGER,
  best_l INTEGER,
  best_m INTEGER,
  best_n INTEGER,
  best_o INTEGER,
  best_p INTEGER,
  best_q INTEGER,
  best_r INTEGER,
  best_s INTEGER,
  best_t INTEGER,
  best_u INTEGER,
  best_v INTEGER,
  best_w INTEGER,
  best_x INTEGER,
  best_y INTEGER,
  best_z INTEGER
);
INSERT INTO run_digest VALUES(0,'0000000000000001800000000000000000000bb8000000000000000000000002800000000000000000000fa0000000010000000000000003000001a2935bd9c00000106c000000000000000000000004000001a2935cc49d0000104d000000010000000000000005000001a2935daf7a0000102e000000020000000000000006000001a2935e9a570000100f000000000000000000000007000001a2931bc38500000ff0000000010000000000000008000001a29360701100000fd1000000020000000000000009000001a2936e29400000104d00000001');
INSERT INTO run_summary VALUES(1,1,115,115,100,115,115,115,115,115,115,115,115,115,115,115,115,115,115,115,115,115,115,115,115,115,115,125);
CREATE TRIGGER runs_digest_insert AFTER INSERT ON runs
WHEN length(NEW.record) = 160 AND (SELECT whole FROM run_summary) = 1
BEGIN
  INSERT INTO run_digest (block, runs) VALUES (NEW.id >> 8, printf('%016x%016x%08x%08x', NEW.id, coalesce(CAST(round((julianday(NEW.moment) - 2440587.5) * 86400000) AS INTEGER), -9223372036854775808), NEW.time & 4294967295, NEW.miss & 4294967295))
    ON CONFLICT (block) DO UPDATE SET runs = runs || excluded.runs;
  UPDATE run_summary SET best_a = CASE WHEN NEW.lap_a >= 1 AND (best_a IS NULL OR NEW.lap_a < best_a) THEN NEW.lap_a ELSE best_a END, best_b = CASE WHEN NEW.lap_b >= 1 AND (best_b IS NULL OR NEW.lap_b < best_b) THEN NEW.lap_b ELSE best_b END, best_c = CASE WHEN NEW.lap_c >= 1 AND (best_c IS NULL OR NEW.lap_c < best_c) THEN NEW.lap_c ELSE best_c END, best_d = CASE WHEN NEW.lap_d >= 1 AND (best_d IS NULL OR NEW.lap_d < best_d) THEN NEW.lap_d ELSE best_d END, best_e = CASE WHEN NEW.lap_e >= 1 AND (best_e IS NULL OR NEW.lap_e < best_e) THEN NEW.lap_e ELSE best_e END, best_f = CASE WHEN NEW.lap_f >= 1 AND (best_f IS NULL OR NEW.lap_f < best_f) THEN NEW.lap_f ELSE best_f END, best_g = CASE WHEN NEW.lap_g >= 1 AND (best_g IS NULL OR NEW.lap_g < best_g) THEN NEW.lap_g ELSE best_g END, best_h = CASE WHEN NEW.lap_h >= 1 AND (best_h IS NULL OR NEW.lap_h < best_h) THEN NEW.lap_h ELSE best_h END, best_i = CASE WHEN NEW.lap_i >= 1 AND (best_i IS NULL OR NEW.lap_i < best_i) THEN NEW.lap_i ELSE best_i END, best_j = CASE WHEN NEW.lap_j >= 1 AND (best_j IS NULL OR NEW.lap_j < best_j) THEN NEW.lap_j ELSE best_j END, best_k = CASE WHEN NEW.lap_k >= 1 AND (best_k IS NULL OR NEW.lap_k < best_k) THEN NEW.lap_k ELSE best_k END, best_l = CASE WHEN NEW.lap_l >= 1 AND (best_l IS NULL OR NEW.lap_l < best_l) THEN NEW.lap_l ELSE best_l END, best_m = CASE WHEN NEW.lap_m >= 1 AND (best_m IS NULL OR NEW.lap_m < best_m) THEN NEW.lap_m ELSE best_m END, best_n = CASE WHEN NEW.lap_n >= 1 AND (best_n IS NULL OR NEW.lap_n < best_n) THEN NEW.lap_n ELSE best_n END, best_o = CASE WHEN NEW.lap_o >= 1 AND (best_o IS NULL OR NEW.lap_o < best_o) THEN NEW.lap_o ELSE best_o END, best_p = CASE WHEN NEW.lap_p >= 1 AND (best_p IS NULL OR NEW.lap_p < best_p) THEN NEW.lap_p ELSE best_p END, best_q = CASE WHEN NEW.lap_q >= 1 AND (best_q IS NULL OR NEW.lap_q < best_q) THEN NEW.lap_q ELSE best_q END, best_r = CASE WHEN NEW.lap_r >= 1 AND (best_r IS NULL OR NEW.lap_r < best_r) THEN NEW.lap_r ELSE best_r END, best_s = CASE WHEN NEW.lap_s >= 1 AND (best_s IS NULL OR NEW.lap_s < best_s) THEN NEW.lap_s ELSE best_s END, best_t = CASE WHEN NEW.lap_t >= 1 AND (best_t IS NULL OR NEW.lap_t < best_t) THEN NEW.lap_t ELSE best_t END, best_u = CASE WHEN NEW.lap_u >= 1 AND (best_u IS NULL OR NEW.lap_u < best_u) THEN NEW.lap_u ELSE best_u END, best_v = CASE WHEN NEW.lap_v >= 1 AND (best_v IS NULL OR NEW.lap_v < best_v) THEN NEW.lap_v ELSE best_v END, best_w = CASE WHEN NEW.lap_w >= 1 AND (best_w IS NULL OR NEW.lap_w < best_w) THEN NEW.lap_w ELSE best_w END, best_x = CASE WHEN NEW.lap_x >= 1 AND (best_x IS NULL OR NEW.lap_x < best_x) THEN NEW.lap_x ELSE best_x END, best_y = CASE WHEN NEW.lap_y >= 1 AND (best_y IS NULL OR NEW.lap_y < best_y) THEN NEW.lap_y ELSE best_y END, best_z = CASE WHEN NEW.lap_z >= 1 AND (best_z IS NULL OR NEW.lap_z < best_z) THEN NEW.lap_z ELSE best_z END;
END;
CREATE TRIGGER runs_digest_update AFTER UPDATE OF id, record, moment, time, miss, lap_a, lap_b, lap_c, lap_d, lap_e, lap_f, lap_g, lap_h, lap_i, lap_j, lap_k, lap_l, lap_m, lap_n, lap_o, lap_p, lap_q, lap_r, lap_s, lap_t, lap_u, lap_v, lap_w, lap_x, lap_y, lap_z ON runs
WHEN OLD.id IS NOT NEW.id OR length(OLD.record) IS NOT length(NEW.record) OR OLD.moment IS NOT NEW.moment OR OLD.time IS NOT NEW.time OR OLD.miss IS NOT NEW.miss OR OLD.lap_a IS NOT NEW.lap_a OR OLD.lap_b IS NOT NEW.lap_b OR OLD.lap_c IS NOT NEW.lap_c OR OLD.lap_d IS NOT NEW.lap_d OR OLD.lap_e IS NOT NEW.lap_e OR OLD.lap_f IS NOT NEW.lap_f OR OLD.lap_g IS NOT NEW.lap_g OR OLD.lap_h IS NOT NEW.lap_h OR OLD.lap_i IS NOT NEW.lap_i OR OLD.lap_j IS NOT NEW.lap_j OR OLD.lap_k IS NOT NEW.lap_k OR OLD.lap_l IS NOT NEW.lap_l OR OLD.lap_m IS NOT NEW.lap_m OR OLD.lap_n IS NOT NEW.lap_n OR OLD.lap_o IS NOT NEW.lap_o OR OLD.lap_p IS NOT NEW.lap_p OR OLD.lap_q IS NOT NEW.lap_q OR OLD.lap_r IS NOT NEW.lap_r OR OLD.lap_s IS NOT NEW.lap_s OR OLD.lap_t IS NOT NEW.lap_t OR OLD.lap_u IS NOT NEW.lap_u OR OLD.lap_v IS NOT NEW.lap_v OR OLD.lap_w IS NOT NEW.lap_w OR OLD.lap_x IS NOT NEW.lap_x OR OLD.lap_y IS NOT NEW.lap_y OR OLD.lap_z IS NOT NEW.lap_z
BEGIN UPDATE run_summary SET whole = 0; DELETE FROM run_digest; END;
CREATE TRIGGER runs_digest_delete AFTER DELETE ON runs BEGIN UPDATE run_summary SET whole = 0; DELETE FROM run_digest; END;
CREATE INDEX runs_ranked ON runs (id) WHERE rank IS NOT NULL OR name IS NOT NULL;
PRAGMA user_version = 3;
COMMIT;
