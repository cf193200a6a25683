-- Written by orvane_mkdb --server-upgrade from the program's upgrade steps: run by
-- scripts/server-setup.sh inside its transaction, it brings a register of an earlier
-- version up to this one, as the program does when its owner logs in.
SELECT to_regclass('orvane_version') IS NULL AS first_version \gset
\if :first_version
CREATE TABLE IF NOT EXISTS orvane_version (one boolean PRIMARY KEY DEFAULT true CHECK (one), version integer NOT NULL);
GRANT SELECT ON orvane_version TO PUBLIC;
INSERT INTO orvane_version (version) VALUES (1) ON CONFLICT (one) DO UPDATE SET version = excluded.version;
\endif
SELECT version < 2 AS upgrade FROM orvane_version \gset
\if :upgrade
ALTER TABLE D_B ADD COLUMN BWeChat text;
DO $$ BEGIN IF EXISTS (SELECT FROM pg_roles WHERE rolname = 'orvane_users') THEN GRANT INSERT (BWeChat), UPDATE (BWeChat) ON D_B TO orvane_users; END IF; END $$;
CREATE TABLE IF NOT EXISTS orvane_version (one boolean PRIMARY KEY DEFAULT true CHECK (one), version integer NOT NULL);
GRANT SELECT ON orvane_version TO PUBLIC;
INSERT INTO orvane_version (version) VALUES (2) ON CONFLICT (one) DO UPDATE SET version = excluded.version;
\echo 'Upgraded the card register to version 2.'
\endif
SELECT version < 3 AS upgrade FROM orvane_version \gset
\if :upgrade
ALTER TABLE DList ADD COLUMN LNext text;
ALTER TABLE DList ADD COLUMN LNextMemo text;
CREATE INDEX DList_Next ON DList (LNext);
DO $$ BEGIN IF EXISTS (SELECT FROM pg_roles WHERE rolname = 'orvane_users') THEN GRANT INSERT (LNext, LNextMemo) ON DList TO orvane_users; END IF; END $$;
CREATE TABLE IF NOT EXISTS orvane_version (one boolean PRIMARY KEY DEFAULT true CHECK (one), version integer NOT NULL);
GRANT SELECT ON orvane_version TO PUBLIC;
INSERT INTO orvane_version (version) VALUES (3) ON CONFLICT (one) DO UPDATE SET version = excluded.version;
\echo 'Upgraded the card register to version 3.'
\endif
SELECT version < 4 AS upgrade FROM orvane_version \gset
\if :upgrade
CREATE TABLE IF NOT EXISTS orvane_version (one boolean PRIMARY KEY DEFAULT true CHECK (one), version integer NOT NULL);
GRANT SELECT ON orvane_version TO PUBLIC;
INSERT INTO orvane_version (version) VALUES (4) ON CONFLICT (one) DO UPDATE SET version = excluded.version;
\echo 'Upgraded the card register to version 4.'
\endif
SELECT version < 5 AS upgrade FROM orvane_version \gset
\if :upgrade
CREATE TABLE D_Photo (ID bigint PRIMARY KEY REFERENCES D_B (ID), Photo text NOT NULL);
DO $$ BEGIN IF EXISTS (SELECT FROM pg_roles WHERE rolname = 'orvane_owner') THEN IF pg_has_role('orvane_owner', 'MEMBER') THEN ALTER TABLE D_Photo OWNER TO orvane_owner; END IF; END IF; IF EXISTS (SELECT FROM pg_roles WHERE rolname = 'orvane_users') THEN GRANT SELECT, INSERT, UPDATE (Photo) ON D_Photo TO orvane_users; END IF; IF EXISTS (SELECT FROM pg_roles WHERE rolname = 'orvane_editors') THEN GRANT DELETE ON D_Photo TO orvane_editors; END IF; END $$;
CREATE TABLE IF NOT EXISTS orvane_version (one boolean PRIMARY KEY DEFAULT true CHECK (one), version integer NOT NULL);
GRANT SELECT ON orvane_version TO PUBLIC;
INSERT INTO orvane_version (version) VALUES (5) ON CONFLICT (one) DO UPDATE SET version = excluded.version;
\echo 'Upgraded the card register to version 5.'
\endif
