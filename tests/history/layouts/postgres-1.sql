-- A frozen copy of a Trevolan history of layout 1 as PostgreSQL made it, with the
-- rows of the upgrade test (tests/history/store_upgrade_test.cpp). Never edited.
CREATE TABLE layout_version (
    version integer PRIMARY KEY,
    made_at timestamptz NOT NULL DEFAULT now(),
    made_by text NOT NULL
);
CREATE SEQUENCE store_change;
CREATE TABLE video (
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    video_id bytea NOT NULL UNIQUE,
    title bytea NOT NULL DEFAULT '',
    author bytea NOT NULL DEFAULT '',
    publish_time bytea NOT NULL DEFAULT '',
    category bytea NOT NULL DEFAULT '',
    music_author bytea NOT NULL DEFAULT '',
    music_title bytea NOT NULL DEFAULT '',
    first_analysed bigint,
    last_analysed bigint,
    watched boolean NOT NULL DEFAULT false,
    day_count integer NOT NULL DEFAULT 0,
    first_day bytea,
    last_day bytea,
    latest_plays bytea,
    plays_change bigint,
    plays_change_percent double precision,
    mean_of_last_7 double precision,
    peak_day bytea,
    peak_plays bigint,
    days_since_peak bigint,
    total_plays bigint
);
CREATE INDEX video_by_last_analysed ON video (last_analysed DESC NULLS LAST, video_id);
CREATE TABLE day (
    video bigint NOT NULL REFERENCES video (id) ON DELETE CASCADE,
    day_number integer NOT NULL,
    day_text bytea NOT NULL,
    shown bytea,
    plays bytea NOT NULL,
    likes bytea NOT NULL,
    comments bytea NOT NULL,
    follows bytea NOT NULL,
    downloads bytea NOT NULL,
    shares bytea NOT NULL,
    fetched_at bigint NOT NULL,
    fetched_by text NOT NULL,
    PRIMARY KEY (video, day_number, day_text)
);
CREATE TABLE alert (
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    video bigint NOT NULL REFERENCES video (id) ON DELETE CASCADE,
    day bytea NOT NULL,
    rule text NOT NULL,
    value bigint NOT NULL,
    reference double precision NOT NULL,
    raised bigint NOT NULL,
    delivered bigint,
    posted bigint,
    UNIQUE (video, day, rule)
);
CREATE TABLE rule_setting (
    video bigint NOT NULL REFERENCES video (id) ON DELETE CASCADE,
    name text NOT NULL,
    value text NOT NULL,
    PRIMARY KEY (video, name)
);
CREATE TABLE setting (
    name bytea PRIMARY KEY,
    value bytea NOT NULL
);
INSERT INTO layout_version (version, made_by) VALUES (1, 'ana@pc');
INSERT INTO video (video_id, title, author, watched, first_analysed, last_analysed, day_count, first_day, last_day, latest_plays)
    VALUES (convert_to('7300000000000000001', 'UTF8'), convert_to('春节 vlog', 'UTF8'), convert_to('小明', 'UTF8'), true,
            1700000000, 1700086400, 3, convert_to('2024-01-01', 'UTF8'), convert_to('昨天', 'UTF8'), convert_to('99999999999999999999', 'UTF8'));
INSERT INTO video (video_id, author, watched) VALUES (convert_to('7300000000000000002', 'UTF8'), '\xff78'::bytea, true);
INSERT INTO day VALUES (1, 20240101, '', NULL, convert_to('100', 'UTF8'), convert_to('007', 'UTF8'), convert_to('0', 'UTF8'),
    convert_to('0', 'UTF8'), convert_to('0', 'UTF8'), convert_to('0', 'UTF8'), 1700000000, 'ana@pc');
INSERT INTO day VALUES (1, 20240102, '', convert_to('2024/01/02', 'UTF8'), convert_to('300', 'UTF8'), convert_to('1.5万', 'UTF8'),
    convert_to('0', 'UTF8'), convert_to('0', 'UTF8'), convert_to('0', 'UTF8'), convert_to('0', 'UTF8'), 1700086400, 'ben@laptop');
INSERT INTO day VALUES (1, 2147483647, convert_to('昨天', 'UTF8'), NULL, convert_to('99999999999999999999', 'UTF8'), convert_to('1', 'UTF8'),
    convert_to('0', 'UTF8'), convert_to('0', 'UTF8'), convert_to('0', 'UTF8'), convert_to('0', 'UTF8'), 1700086400, 'ben@laptop');
INSERT INTO alert (video, day, rule, value, reference, raised, delivered, posted)
    VALUES (1, convert_to('2024-01-02', 'UTF8'), 'spike', 300, 100.0, 1700086400, 1700090000, NULL);
INSERT INTO rule_setting VALUES (1, 'spike', '4');
INSERT INTO setting VALUES (convert_to('webhook_url', 'UTF8'), convert_to('https://example.test/hook', 'UTF8'));
SELECT setval('store_change', 41);
