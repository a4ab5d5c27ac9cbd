-- A frozen copy of a Trevolan history of layout 3 as SQLite made it, with the
-- rows of the upgrade test (tests/history/store_upgrade_test.cpp). Never edited.
CREATE TABLE video (
    id INTEGER PRIMARY KEY,
    video_id TEXT NOT NULL UNIQUE,
    title TEXT NOT NULL DEFAULT '',
    author TEXT NOT NULL DEFAULT '',
    publish_time TEXT NOT NULL DEFAULT '',
    category TEXT NOT NULL DEFAULT '',
    music_author TEXT NOT NULL DEFAULT '',
    music_title TEXT NOT NULL DEFAULT '',
    first_analysed INTEGER,
    last_analysed INTEGER,
    watched INTEGER NOT NULL DEFAULT 0,
    day_count INTEGER NOT NULL DEFAULT 0,
    first_day TEXT,
    last_day TEXT,
    latest_plays INTEGER,
    latest_plays_text TEXT,
    plays_change INTEGER,
    plays_change_percent REAL,
    mean_of_last_7 REAL,
    peak_day TEXT,
    peak_plays INTEGER,
    days_since_peak INTEGER,
    total_plays INTEGER,
    refreshed_at INTEGER,
    refreshed_by TEXT
) STRICT;
CREATE TABLE day (
    video INTEGER NOT NULL,
    day TEXT NOT NULL,
    day_text TEXT NOT NULL DEFAULT '',
    shown TEXT,
    plays INTEGER,
    likes INTEGER,
    comments INTEGER,
    follows INTEGER,
    downloads INTEGER,
    shares INTEGER,
    plays_text TEXT,
    likes_text TEXT,
    comments_text TEXT,
    follows_text TEXT,
    downloads_text TEXT,
    shares_text TEXT,
    fetched_at INTEGER NOT NULL,
    fetched_by TEXT NOT NULL DEFAULT '',
    PRIMARY KEY (video, day, day_text)
) STRICT, WITHOUT ROWID;
CREATE TABLE alert (
    id INTEGER PRIMARY KEY,
    video INTEGER NOT NULL,
    day TEXT NOT NULL,
    rule TEXT NOT NULL,
    value INTEGER NOT NULL,
    reference REAL NOT NULL,
    raised INTEGER NOT NULL,
    delivered INTEGER,
    posted INTEGER,
    UNIQUE (video, day, rule)
) STRICT;
CREATE TABLE rule_setting (
    video INTEGER NOT NULL,
    name TEXT NOT NULL,
    value TEXT NOT NULL,
    PRIMARY KEY (video, name)
) STRICT, WITHOUT ROWID;
CREATE TABLE setting (
    name TEXT PRIMARY KEY,
    value TEXT NOT NULL
) STRICT, WITHOUT ROWID;
PRAGMA application_id = 1414682184;
CREATE VIEW trevolan_days AS
SELECT v.video_id, v.title, v.author,
    CASE WHEN d.day = 'infinity' THEN NULL ELSE d.day END AS day,
    coalesce(d.shown, nullif(d.day_text, ''), d.day) AS day_as_received,
    d.plays, d.likes, d.comments, d.follows, d.downloads, d.shares,
    CASE WHEN d.plays > 0 THEN round(100.0 * d.likes / d.plays, 3) END AS like_rate,
    CASE WHEN d.plays > 0 THEN round(100.0 * d.comments / d.plays, 3) END AS comment_rate,
    CASE WHEN d.plays > 0 THEN round(100.0 * d.follows / d.plays, 3) END AS follow_rate,
    CASE WHEN d.plays > 0 THEN round(100.0 * d.downloads / d.plays, 3) END AS download_rate,
    CASE WHEN d.plays > 0 THEN round(100.0 * d.shares / d.plays, 3) END AS share_rate,
    datetime(d.fetched_at, 'unixepoch') AS fetched_at, d.fetched_by
FROM day AS d JOIN video AS v ON v.id = d.video;
CREATE VIEW trevolan_videos AS
SELECT video_id, title, author, publish_time, category, music_author, music_title,
    watched, day_count AS days_stored,
    CASE WHEN first_day GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]' THEN first_day END AS first_day,
    CASE WHEN last_day GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]' THEN last_day END AS last_day,
    latest_plays, plays_change, plays_change_percent, mean_of_last_7,
    CASE WHEN peak_day GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]' THEN peak_day END AS peak_day,
    peak_plays, days_since_peak, total_plays,
    datetime(first_analysed, 'unixepoch') AS first_analysed, datetime(last_analysed, 'unixepoch') AS last_analysed
FROM video;
PRAGMA user_version = 3;
INSERT INTO video VALUES (1, '7300000000000000001', '春节 vlog', '小明', '', '', '', '', 1700000000, 1700086400, 1, 3, '2024-01-01', '昨天',
    NULL, '99999999999999999999', NULL, NULL, 200.0, '2024-01-02', 300, NULL, 400, NULL, NULL);
INSERT INTO video (id, video_id, author, watched) VALUES (2, '7300000000000000002', CAST(X'EFBFBD78' AS TEXT), 1);
INSERT INTO day VALUES (1, '2024-01-01', '', NULL, 100, 7, 0, 0, 0, 0, NULL, '007', NULL, NULL, NULL, NULL, 1700000000, '');
INSERT INTO day VALUES (1, '2024-01-02', '', '2024/01/02', 300, NULL, 0, 0, 0, 0, NULL, '1.5万', NULL, NULL, NULL, NULL, 1700086400, '');
INSERT INTO day VALUES (1, 'infinity', '昨天', NULL, NULL, 1, 0, 0, 0, 0, '99999999999999999999', NULL, NULL, NULL, NULL, NULL, 1700086400, '');
INSERT INTO alert (video, day, rule, value, reference, raised, delivered, posted)
    VALUES (1, '2024-01-02', 'spike', 300, 100.0, 1700086400, 1700090000, NULL);
INSERT INTO rule_setting VALUES (1, 'spike', '4');
INSERT INTO setting VALUES ('webhook_url', 'https://example.test/hook');
