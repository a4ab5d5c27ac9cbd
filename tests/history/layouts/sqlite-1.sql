-- A frozen copy of a Trevolan history of layout 1 as SQLite made it, with the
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
    latest_plays ANY
) STRICT;
CREATE TABLE day (
    video INTEGER NOT NULL,
    day ANY NOT NULL,
    shown TEXT,
    plays ANY NOT NULL,
    likes ANY NOT NULL,
    comments ANY NOT NULL,
    follows ANY NOT NULL,
    downloads ANY NOT NULL,
    shares ANY NOT NULL,
    fetched INTEGER NOT NULL,
    PRIMARY KEY (video, day)
) STRICT, WITHOUT ROWID;
PRAGMA application_id = 1414682184;
PRAGMA user_version = 1;
INSERT INTO video (id, video_id, title, author, watched, first_analysed, last_analysed, day_count, first_day, last_day, latest_plays)
    VALUES (1, '7300000000000000001', '春节 vlog', '小明', 1, 1700000000, 1700086400, 3, '2024-01-01', '昨天', '99999999999999999999');
INSERT INTO video (id, video_id, author, watched) VALUES (2, '7300000000000000002', CAST(X'FF78' AS TEXT), 1);
INSERT INTO day VALUES (1, 20240101, NULL, 100, '007', 0, 0, 0, 0, 1700000000);
INSERT INTO day VALUES (1, 20240102, '2024/01/02', 300, '1.5万', 0, 0, 0, 0, 1700086400);
INSERT INTO day VALUES (1, '昨天', NULL, '99999999999999999999', 1, 0, 0, 0, 0, 1700086400);
