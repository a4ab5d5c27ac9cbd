-- A frozen copy of a Trevolan history of layout 3 as PostgreSQL made it, with the
-- rows of the upgrade test (tests/history/store_upgrade_test.cpp). Never edited.
CREATE TABLE layout_version (
    version integer PRIMARY KEY,
    made_at timestamptz NOT NULL DEFAULT now(),
    made_by text NOT NULL
);
CREATE SEQUENCE store_change;
CREATE TABLE video (
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    video_id text COLLATE "C" NOT NULL UNIQUE,
    title text NOT NULL DEFAULT '',
    author text NOT NULL DEFAULT '',
    publish_time text NOT NULL DEFAULT '',
    category text NOT NULL DEFAULT '',
    music_author text NOT NULL DEFAULT '',
    music_title text NOT NULL DEFAULT '',
    first_analysed timestamptz,
    last_analysed timestamptz,
    watched boolean NOT NULL DEFAULT false,
    day_count integer NOT NULL DEFAULT 0,
    first_day text,
    last_day text,
    latest_plays bigint,
    latest_plays_text text,
    plays_change bigint,
    plays_change_percent double precision,
    mean_of_last_7 double precision,
    peak_day text,
    peak_plays bigint,
    days_since_peak bigint,
    total_plays bigint,
    refreshed_at timestamptz,
    refreshed_by text
);
CREATE INDEX video_by_last_analysed ON video (last_analysed DESC NULLS LAST, video_id);
CREATE TABLE day (
    video bigint NOT NULL REFERENCES video (id) ON DELETE CASCADE,
    day date NOT NULL,
    day_text text COLLATE "C" NOT NULL DEFAULT '',
    shown text,
    plays bigint,
    likes bigint,
    comments bigint,
    follows bigint,
    downloads bigint,
    shares bigint,
    plays_text text,
    likes_text text,
    comments_text text,
    follows_text text,
    downloads_text text,
    shares_text text,
    fetched_at timestamptz NOT NULL,
    fetched_by text NOT NULL DEFAULT '',
    PRIMARY KEY (video, day, day_text)
);
CREATE TABLE alert (
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    video bigint NOT NULL REFERENCES video (id) ON DELETE CASCADE,
    day text COLLATE "C" NOT NULL,
    rule text COLLATE "C" NOT NULL,
    value bigint NOT NULL,
    reference double precision NOT NULL,
    raised timestamptz NOT NULL,
    delivered timestamptz,
    posted timestamptz,
    UNIQUE (video, day, rule)
);
CREATE TABLE rule_setting (
    video bigint NOT NULL REFERENCES video (id) ON DELETE CASCADE,
    name text COLLATE "C" NOT NULL,
    value text NOT NULL,
    PRIMARY KEY (video, name)
);
CREATE TABLE setting (
    name text COLLATE "C" PRIMARY KEY,
    value text NOT NULL
);
CREATE VIEW trevolan_days AS
SELECT v.video_id, v.title, v.author,
    CASE WHEN d.day = 'infinity' THEN NULL ELSE d.day END AS day,
    coalesce(d.shown, nullif(d.day_text, ''), to_char(d.day, 'YYYY-MM-DD')) AS day_as_received,
    d.plays, d.likes, d.comments, d.follows, d.downloads, d.shares,
    CASE WHEN d.plays > 0 THEN round(100.0 * d.likes / d.plays, 3) END AS like_rate,
    CASE WHEN d.plays > 0 THEN round(100.0 * d.comments / d.plays, 3) END AS comment_rate,
    CASE WHEN d.plays > 0 THEN round(100.0 * d.follows / d.plays, 3) END AS follow_rate,
    CASE WHEN d.plays > 0 THEN round(100.0 * d.downloads / d.plays, 3) END AS download_rate,
    CASE WHEN d.plays > 0 THEN round(100.0 * d.shares / d.plays, 3) END AS share_rate,
    d.fetched_at, d.fetched_by
FROM day AS d JOIN video AS v ON v.id = d.video;
CREATE VIEW trevolan_videos AS
SELECT video_id, title, author, publish_time, category, music_author, music_title,
    watched, day_count AS days_stored,
    CASE WHEN first_day ~ '^\d{4}-\d{2}-\d{2}$' THEN to_date(first_day, 'YYYY-MM-DD') END AS first_day,
    CASE WHEN last_day ~ '^\d{4}-\d{2}-\d{2}$' THEN to_date(last_day, 'YYYY-MM-DD') END AS last_day,
    latest_plays, plays_change, plays_change_percent, mean_of_last_7,
    CASE WHEN peak_day ~ '^\d{4}-\d{2}-\d{2}$' THEN to_date(peak_day, 'YYYY-MM-DD') END AS peak_day,
    peak_plays, days_since_peak, total_plays, first_analysed, last_analysed
FROM video;
INSERT INTO layout_version (version, made_by) VALUES (1, 'ana@pc'), (2, 'ana@pc'), (3, 'ben@laptop');
INSERT INTO video (video_id, title, author, watched, first_analysed, last_analysed, day_count, first_day, last_day,
                   latest_plays_text, mean_of_last_7, peak_day, peak_plays, total_plays, refreshed_at, refreshed_by)
    VALUES ('7300000000000000001', '春节 vlog', '小明', true, to_timestamp(1700000000), to_timestamp(1700086400), 3,
            '2024-01-01', '昨天', '99999999999999999999', 200.0, '2024-01-02', 300, 400, to_timestamp(1700090000), 'ben@laptop');
INSERT INTO video (video_id, author, watched) VALUES ('7300000000000000002', U&'\FFFDx', true);
INSERT INTO day VALUES (1, '2024-01-01', '', NULL, 100, 7, 0, 0, 0, 0, NULL, '007', NULL, NULL, NULL, NULL,
    to_timestamp(1700000000), 'ana@pc');
INSERT INTO day VALUES (1, '2024-01-02', '', '2024/01/02', 300, NULL, 0, 0, 0, 0, NULL, '1.5万', NULL, NULL, NULL, NULL,
    to_timestamp(1700086400), 'ben@laptop');
INSERT INTO day VALUES (1, 'infinity', '昨天', NULL, NULL, 1, 0, 0, 0, 0, '99999999999999999999', NULL, NULL, NULL, NULL, NULL,
    to_timestamp(1700086400), 'ben@laptop');
INSERT INTO alert (video, day, rule, value, reference, raised, delivered, posted)
    VALUES (1, '2024-01-02', 'spike', 300, 100.0, to_timestamp(1700086400), to_timestamp(1700090000), NULL);
INSERT INTO rule_setting VALUES (1, 'spike', '4');
INSERT INTO setting VALUES ('webhook_url', 'https://example.test/hook');
SELECT setval('store_change', 41);
