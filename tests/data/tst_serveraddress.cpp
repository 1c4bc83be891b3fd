// PostgreSQL addresses as SERVER NAME: what the connection takes from them,
// and what it refuses before anything reaches the network.
#include "base/errors.h"
#include "data/serveraddress.h"

#include <QTest>

using r11::data::ServerAddress;

// The accepted rows compare the whole connection string, so the order of its parts counts as well
// as their values: host, port, database, the address's own options, then the defaults it left out.
// A new default in the parser therefore changes many rows here.
class ServerAddressTest : public QObject {
    Q_OBJECT
private slots:
    void taken_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("connection"); // the client library's connection string, no login
        QTest::addColumn<QString>("user");
        // A host that starts with a slash is a socket folder to the client library. Such an
        // address gets requirepeer and a timeout, but none of the TLS or keepalive options that a
        // network host gets.
        QTest::newRow("socket folder in the query")
            << "postgresql:///r11plant?host=/tmp/pg"
            << "host='/tmp/pg' dbname='r11plant' requirepeer='postgres' connect_timeout='15'"
            << "";
        // A network host gets a verified certificate and channel binding by default. The keepalive
        // values are seconds and a count: after 30 idle seconds, 3 unanswered probes 10 seconds
        // apart end the connection, about a minute in all.
        QTest::newRow("host and port")
            << "postgresql://db.planta.local:5433/r11plant"
            << "host='db.planta.local' port='5433' dbname='r11plant' sslmode='verify-full' channel_binding='require' "
               "connect_timeout='15' keepalives='1' keepalives_idle='30' keepalives_interval='10' keepalives_count='3'"
            << "";
        // The user name must not appear in the connection string; it is handed over apart, in
        // parsed.user.
        QTest::newRow("the short scheme, an administrator")
            << "postgres://postgres@db/r11"
            << "host='db' dbname='r11' sslmode='verify-full' channel_binding='require' connect_timeout='15' "
               "keepalives='1' keepalives_idle='30' keepalives_interval='10' keepalives_count='3'"
            << "postgres";
        // The brackets only separate the address's colons from the port's, so they are gone from
        // the host value.
        QTest::newRow("IPv6 address")
            << "postgresql://[::1]:5432/r11"
            << "host='::1' port='5432' dbname='r11' sslmode='verify-full' channel_binding='require' "
               "connect_timeout='15' keepalives='1' keepalives_idle='30' keepalives_interval='10' keepalives_count='3'"
            << "";
        // sslmode keeps the place it had in the address and is not added again among the defaults.
        // The %20 is decoded to a space, which the quotes then protect.
        QTest::newRow("options kept, quoted")
            << "postgresql://db/r11?sslmode=verify-full&application_name=R11%20sala"
            << "host='db' dbname='r11' sslmode='verify-full' application_name='R11 sala' channel_binding='require' "
               "connect_timeout='15' keepalives='1' keepalives_idle='30' keepalives_interval='10' keepalives_count='3'"
            << "";
        // The doubled backslash is one character in the string: the value a' b is written as a\'
        // b, so its quote does not end the value and start another option.
        QTest::newRow("a quote in a value stays a value")
            << "postgresql://db/r11?application_name=a'%20b"
            << "host='db' dbname='r11' application_name='a\\' b' sslmode='verify-full' "
               "channel_binding='require' connect_timeout='15' keepalives='1' keepalives_idle='30' "
               "keepalives_interval='10' keepalives_count='3'"
            << "";
        // Hosts and ports become two comma lists in the same order, because the client library
        // pairs them by position: the first host with 5493, the second with 5492.
        QTest::newRow("a list of hosts, each with its port")
            << "postgresql://127.0.0.1:5493,127.0.0.1:5492/r11plant?target_session_attrs=read-write"
            << "host='127.0.0.1,127.0.0.1' port='5493,5492' dbname='r11plant' "
               "target_session_attrs='read-write' sslmode='verify-full' channel_binding='require' connect_timeout='15' "
               "keepalives='1' keepalives_idle='30' keepalives_interval='10' keepalives_count='3'"
            << "";
        // A port list given as an option lands right after the host, the same place as ports
        // written beside the hosts.
        QTest::newRow("a list of hosts, the ports in the query")
            << "postgresql://a,b/r11?port=5493,5492"
            << "host='a,b' port='5493,5492' dbname='r11' sslmode='verify-full' channel_binding='require' "
               "connect_timeout='15' keepalives='1' keepalives_idle='30' keepalives_interval='10' keepalives_count='3'"
            << "";
        // The entry after the comma stays empty instead of being dropped. It keeps the lists
        // equally long and makes the library use its default port for b; a lone 5493 would apply
        // to both hosts.
        QTest::newRow("a list of hosts, one without its port")
            << "postgresql://[::1]:5493,b/r11"
            << "host='::1,b' port='5493,' dbname='r11' sslmode='verify-full' channel_binding='require' "
               "connect_timeout='15' keepalives='1' keepalives_idle='30' keepalives_interval='10' keepalives_count='3'"
            << "";
        // An option in the address replaces the default of the same name, so neither 'postgres'
        // nor '15' appears.
        QTest::newRow("a server of another system user, a longer wait")
            << "postgresql:///r11?host=/run/pg&requirepeer=pgsql&connect_timeout=60"
            << "host='/run/pg' dbname='r11' requirepeer='pgsql' connect_timeout='60'"
            << "";
        QTest::newRow("TLS without a verified certificate, as the address asks")
            << "postgresql://db/r11?sslmode=require"
            << "host='db' dbname='r11' sslmode='require' channel_binding='require' connect_timeout='15' keepalives='1' "
               "keepalives_idle='30' keepalives_interval='10' keepalives_count='3'"
            << "";
        // The slashes must be encoded, since a plain one would end the host part. The host is
        // judged after decoding, so this one counts as a socket folder too.
        QTest::newRow("percent-encoded socket folder")
            << "postgresql://%2Fvar%2Frun%2Fpg/r11"
            << "host='/var/run/pg' dbname='r11' requirepeer='postgres' connect_timeout='15'"
            << "";
    }
    void taken()
    {
        QFETCH(QString, address);
        QFETCH(QString, connection);
        QFETCH(QString, user);
        QVERIFY(ServerAddress::isServerAddress(address));
        const ServerAddress parsed = ServerAddress::parse(address);
        QCOMPARE(QString::fromUtf8(parsed.connectionString(QString(), QString())), connection);
        QCOMPARE(parsed.user, user);
    }

    // The second column is a piece of the Portuguese message, enough to show that the address was
    // refused for the intended reason.
    void refused_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("why");
        QTest::newRow("password in the user part") << "postgresql://demo:segredo@db/r11"
                                                   << "senha";
        QTest::newRow("password option") << "postgresql://db/r11?password=segredo"
                                         << "senha";
        QTest::newRow("password file") << "postgresql://db/r11?passfile=/root/.pgpass"
                                       << "senha";
        QTest::newRow("user option") << "postgresql://db/r11?user=postgres"
                                     << "USER NAME";
        // Decoded, the value is "-c search_path=evil", a setting that would change where the
        // session looks up its tables.
        QTest::newRow("session options") << "postgresql://db/r11?options=-c%20search_path%3Devil"
                                         << "'options'";
        QTest::newRow("service file") << "postgresql://db/r11?service=outro"
                                      << "'service'";
        QTest::newRow("database as an option") << "postgresql://db/?dbname=r11"
                                               << "depois da barra";
        QTest::newRow("no database") << "postgresql://db"
                                     << "falta o banco";
        // Port numbers end at 65535.
        QTest::newRow("port out of range") << "postgresql://db:70000/r11"
                                           << "porta";
        // The list is checked entry by entry: 5432 is fine, and the message must quote only the 0.
        QTest::newRow("a port out of range in a list") << "postgresql://a,b/r11?port=5432,0"
                                                       << "porta inválida '0'";
        // %3B turns into ';' only when decoded, so the check has to look at the decoded value.
        QTest::newRow("a ';' that Qt's driver would split at") << "postgresql://db/r11?application_name=a%3Bb"
                                                               << "';'";
    }
    void refused()
    {
        QFETCH(QString, address);
        QFETCH(QString, why);
        try {
            ServerAddress::parse(address);
            // Reached only when parse() accepts the address. An exception of another type is not
            // caught below and fails the test as well.
            QFAIL("taken");
        } catch (const r11::DatabaseError &e) {
            QVERIFY2(e.message().contains(why), qPrintable(e.message()));
            // Some of these addresses carry the password "segredo"; a message that quoted the
            // address whole would show it to whoever reads the error.
            QVERIFY2(!e.message().contains(QLatin1String("segredo")), qPrintable(e.message()));
        }
    }

    // What an address gives up of the server's proof of itself, in its own words; nothing when it gives up nothing.
    void weakerAddressesSaySo_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("weakness");
        QTest::newRow("the default socket") << "postgresql:///r11"
                                            << "";
        QTest::newRow("TCP, verified") << "postgresql://db/r11"
                                       << "";
        QTest::newRow("no TLS") << "postgresql://db/r11?sslmode=disable"
                                << "sslmode=disable";
        QTest::newRow("TLS, any certificate") << "postgresql://db/r11?sslmode=require"
                                              << "sslmode=require";
        // sslmode is left to its default here, so the only thing given up is the binding, and the
        // text must name that option.
        QTest::newRow("a password not bound to the channel") << "postgresql://db/r11?channel_binding=disable"
                                                             << "channel_binding=disable";
        // An empty requirepeer counts as given, so the default 'postgres' does not come back in
        // its place.
        QTest::newRow("a socket of anyone") << "postgresql:///r11?host=/tmp&requirepeer="
                                            << "requirepeer vazio";
    }
    void weakerAddressesSaySo()
    {
        QFETCH(QString, address);
        QFETCH(QString, weakness);
        const ServerAddress parsed = ServerAddress::parse(address);
        // Every string contains the empty one, so the check below proves nothing for the rows that
        // expect no text. This comparison covers them.
        QCOMPARE(parsed.weakness.isEmpty(), weakness.isEmpty());
        QVERIFY2(parsed.weakness.contains(weakness), qPrintable(parsed.weakness));
    }

    void otherServerNamesAreNotAddresses()
    {
        QVERIFY(!ServerAddress::isServerAddress(QStringLiteral("sqlite:/tmp/plant.db")));
        QVERIFY(!ServerAddress::isServerAddress(QStringLiteral("PLANTA01")));
        // The scheme is recognized in any letter case.
        QVERIFY(ServerAddress::isServerAddress(QStringLiteral("PostgreSQL://db/r11")));
    }
};

QTEST_GUILESS_MAIN(ServerAddressTest)
#include "tst_serveraddress.moc"
