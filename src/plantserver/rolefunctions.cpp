#include "rolefunctions.h"

#include "plantdb/plantfile.h"

#include <QCryptographicHash>

namespace r11::plantserver {

const char *const kMovedSession
    = "A sessão passou para outra conexão do servidor entre dois comandos: há um pool de conexões em modo de "
      "transação entre este programa e o servidor PostgreSQL (pgbouncer com pool_mode = transaction), que não "
      "serve à planta; configure-o em modo de sessão (pool_mode = session).";

QString failureCounter(const QString &login)
{
    return QStringLiteral("r11_private.failures_")
        + QString::fromLatin1(QCryptographicHash::hash(login.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString roleFunctions(const QString &crypto)
{
    // An enabled role is a mark in the settings of the current transaction
    // only (set_config(..., true)): a signature under the plant's secret,
    // bound to the transaction, which no plant user can make and which ends
    // with it. Nothing is written,
    // so a read-only standby enables the role as the primary does, and no
    // mark outlives the client on a pooled server connection. A proof gives
    // the client a resume token (a random part and its signature, bound to
    // the session too); the client opens each transaction with it
    // (r11_resume_role). The check's body is fixed here and runs with the
    // owner's rights, the only ones that read the secret.
    //
    // A challenge's nonce is a random part and its signature under the
    // plant's secret, bound to the session (its process and start): it needs
    // no storage, and a proof seen in a log or by a false server is worth
    // nothing in any other session.
    //
    // A wrong proof counts against the login before the error is raised, in
    // a sequence that no rollback undoes, and is written to the server's log;
    // past a few in a row each try waits before the proof is looked at, so
    // that a try cut short learns nothing.
    return QStringLiteral(R"SQL(
CREATE FUNCTION r11_private.session_tag() RETURNS BYTEA LANGUAGE sql STABLE %2 AS $f$
  SELECT convert_to(pg_backend_pid()::text || ',' || extract(epoch FROM a.backend_start)::text, 'UTF8')
    FROM pg_stat_activity a WHERE a.pid = pg_backend_pid() $f$;
-- Bound to the transaction (its process and start), which the mark cannot
-- outlive anyway; cheap, for every view of a statement checks it.
CREATE FUNCTION r11_private.role_mark() RETURNS TEXT LANGUAGE sql STABLE %2 AS $f$
  SELECT encode(%1.hmac(convert_to('r11-role-on:' || pg_backend_pid() || ':' || extract(epoch FROM transaction_timestamp()), 'UTF8'),
                        p.session_secret, 'sha256'), 'hex')
    FROM r11_private.plant p $f$;
CREATE FUNCTION r11.r11_role_is_on() RETURNS BOOLEAN LANGUAGE sql STABLE SECURITY DEFINER %2 AS $f$
  SELECT coalesce(current_setting('r11.papel', true) = r11_private.role_mark(), false) $f$;
-- Stable, so that a view's check is one filter of the statement, made before any row is read.
CREATE FUNCTION r11.r11_role_refused(object TEXT) RETURNS BOOLEAN LANGUAGE plpgsql STABLE %2 AS $f$
BEGIN
  RAISE EXCEPTION USING ERRCODE = '42501',
    MESSAGE = format('Acesso negado a %s: o papel %s não está habilitado.', object, %3);
END $f$;

CREATE FUNCTION r11.r11_role_challenge(OUT salt TEXT, OUT iterations INTEGER, OUT nonce TEXT)
  LANGUAGE plpgsql VOLATILE SECURITY DEFINER %2 AS $f$
DECLARE
  p r11_private.plant;
  r BYTEA := %1.gen_random_bytes(16);
BEGIN
  SELECT * INTO STRICT p FROM r11_private.plant;
  salt := encode(p.role_salt, 'hex');
  iterations := p.role_iterations;
  nonce := encode(r || %1.hmac(r || r11_private.session_tag(), p.session_secret, 'sha256'), 'hex');
END $f$;

-- The resume token of a proof: nothing without the session it was given in.
CREATE FUNCTION r11_private.resume_token(r BYTEA) RETURNS TEXT LANGUAGE sql STABLE %2 AS $f$
  SELECT encode(r || %1.hmac(convert_to('r11-resume:', 'UTF8') || r || r11_private.session_tag(), p.session_secret, 'sha256'), 'hex')
    FROM r11_private.plant p $f$;

CREATE FUNCTION r11.r11_resume_role(token TEXT) RETURNS BOOLEAN
  LANGUAGE plpgsql VOLATILE SECURITY DEFINER %2 AS $f$
BEGIN
  IF token IS NULL OR token !~ '^[0-9a-f]{96}$' OR r11_private.resume_token(decode(substring(token FROM 1 FOR 32), 'hex')) <> token THEN
    RAISE EXCEPTION USING ERRCODE = '55000', MESSAGE = %7;
  END IF;
  PERFORM set_config('r11.papel', r11_private.role_mark(), true);
  RETURN true;
END $f$;

CREATE FUNCTION r11.r11_set_role(role TEXT, nonce TEXT, proof TEXT) RETURNS TEXT
  LANGUAGE plpgsql VOLATILE SECURITY DEFINER %2 AS $f$
DECLARE
  p r11_private.plant;
  counter REGCLASS := to_regclass('r11_private.failures_' || md5(session_user::text));
  failures BIGINT;
  n BYTEA;
  answer BYTEA;
  signature BYTEA;
  key BYTEA;
  standby BOOLEAN := pg_is_in_recovery();
BEGIN
  PERFORM set_config('r11.papel', '', true);
  IF role IS NULL THEN
    RETURN NULL;
  END IF;
  IF role <> %3 THEN
    RAISE EXCEPTION USING ERRCODE = '42704', MESSAGE = format('O papel %s não existe.', role);
  END IF;
  IF counter IS NULL THEN
    counter := 'r11_private.failures_others'::regclass;
  END IF;
  failures := coalesce(pg_sequence_last_value(counter), 0);
  IF failures >= %4 THEN
    PERFORM pg_sleep(least(2.0 ^ (failures - %4), %5));
  END IF;
  SELECT * INTO STRICT p FROM r11_private.plant;
  IF nonce ~ '^[0-9a-f]{96}$' AND proof ~ '^[0-9a-f]{64}$' THEN
    n := decode(nonce, 'hex');
    answer := decode(proof, 'hex');
    IF substring(n FROM 17) = %1.hmac(substring(n FROM 1 FOR 16) || r11_private.session_tag(), p.session_secret, 'sha256') THEN
      signature := %1.hmac(convert_to('r11-role:' || nonce, 'UTF8'), p.role_stored_key, 'sha256');
      key := answer;
      FOR i IN 0..31 LOOP
        key := set_byte(key, i, get_byte(answer, i) # get_byte(signature, i));
      END LOOP;
      IF %1.digest(key, 'sha256') = p.role_stored_key THEN
        IF NOT standby THEN
          PERFORM setval(counter, 1, false);
        END IF;
        PERFORM set_config('r11.papel', r11_private.role_mark(), true);
        RETURN r11_private.resume_token(%1.gen_random_bytes(16));
      END IF;
    END IF;
  END IF;
  -- A standby writes nothing: the count is the primary's, and every wrong
  -- proof there waits a while before it is answered.
  IF standby THEN
    PERFORM pg_sleep(%6);
    failures := failures + 1;
  ELSE
    failures := nextval(counter);
  END IF;
  RAISE WARNING USING MESSAGE = format('r11: prova errada da senha do papel %s pelo usuário %s (%s seguidas).',
    role, session_user, failures);
  RAISE EXCEPTION USING ERRCODE = '28P01',
    MESSAGE = format('Senha inválida para o papel %s; o papel não foi habilitado.', role);
END $f$;

CREATE FUNCTION r11.r11_role_enabled() RETURNS BOOLEAN LANGUAGE sql STABLE AS $f$
  SELECT r11.r11_role_is_on() OR r11.r11_role_refused('papel ' || %3) $f$;

CREATE FUNCTION r11.r11_user() RETURNS TEXT LANGUAGE sql STABLE AS $f$
  SELECT translate(session_user::text, 'abcdefghijklmnopqrstuvwxyz', 'ABCDEFGHIJKLMNOPQRSTUVWXYZ') $f$;

-- The production dialect's SUBSTR: a start of 0 is 1, a negative start counts
-- from the end, a length under 1 gives nothing, and nothing is NULL.
CREATE FUNCTION r11.r11_substr(value TEXT, start NUMERIC, length NUMERIC) RETURNS TEXT LANGUAGE sql IMMUTABLE AS $f$
  SELECT CASE WHEN value IS NULL OR start IS NULL OR length < 1 THEN NULL
              WHEN trunc(start) < 0 AND -trunc(start) > char_length(value) THEN NULL
              ELSE nullif(CASE WHEN length IS NULL
                               THEN substr(value, CASE WHEN trunc(start) < 0 THEN char_length(value) + trunc(start)::integer + 1
                                                       ELSE greatest(trunc(start)::integer, 1) END)
                               ELSE substr(value, CASE WHEN trunc(start) < 0 THEN char_length(value) + trunc(start)::integer + 1
                                                       ELSE greatest(trunc(start)::integer, 1) END, trunc(length)::integer) END, '') END $f$;
CREATE FUNCTION r11.r11_substr(value TEXT, start NUMERIC) RETURNS TEXT LANGUAGE sql IMMUTABLE AS $f$
  SELECT r11.r11_substr(value, start, NULL::numeric) $f$;

CREATE FUNCTION r11.talvex__set_nls_parameters() RETURNS VOID LANGUAGE sql AS $f$
  SELECT set_config('datestyle', 'ISO, DMY', false) $f$;
CREATE FUNCTION r11.talvex__pkg_talvex__set_empresa(company NUMERIC) RETURNS VOID LANGUAGE sql AS $f$
  SELECT set_config('r11.empresa', coalesce(company::text, ''), false) $f$;
-- Company 0 until one is set, as a new session of the embedded database has it.
CREATE FUNCTION r11.talvex__pkg_talvex__get_empresa() RETURNS NUMERIC LANGUAGE sql STABLE AS $f$
  SELECT CASE WHEN current_setting('r11.empresa', true) IS NULL THEN 0
              ELSE nullif(current_setting('r11.empresa', true), '')::numeric END $f$;
)SQL")
        .arg(crypto, QLatin1String(kFixedPath), QStringLiteral("'%1'").arg(QLatin1String(plantdb::PlantFile::kRole)))
        .arg(kFreeProofs)
        .arg(kLongestWaitSeconds)
        .arg(kStandbyWaitSeconds)
        .arg(QStringLiteral("'%1'").arg(QString::fromUtf8(kMovedSession)));
}

} // namespace r11::plantserver
