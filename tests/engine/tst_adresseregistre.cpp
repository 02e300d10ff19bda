#include <adresseregistre.h>

#include <QtTest>

// The shared register's connection URI, as it is handed to libpq and as it is shown.
class AdresseRegistre : public QObject
{
    Q_OBJECT

private slots:
    void lecture_data()
    {
        QTest::addColumn<QString>("adresse");
        QTest::addColumn<QString>("attendu"); // host|port|base|user|options, or "!" and a word of the error
        QTest::newRow("full URI") << "postgresql://caisse@srv.local:5433/magasin?sslmode=require"
                                  << "srv.local|5433|magasin|caisse|sslmode=require";
        QTest::newRow("short scheme, default port") << "postgres://caisse@srv/magasin"
                                                    << "srv||magasin|caisse|";
        QTest::newRow("socket folder in the query, encoded options")
            << "postgresql:///magasin?host=%2Fvar%2Frun%2Fpostgresql&options=-c%20search_path%3Dcaisses"
            << "/var/run/postgresql||magasin||options=-c search_path=caisses";
        QTest::newRow("primary and standby, libpq picks the writable one")
            << "postgresql://caisse@primaire:5432,secours:5433/magasin?target_session_attrs=read-write"
            << "primaire,secours|5432,5433|magasin|caisse|target_session_attrs=read-write";
        QTest::newRow("several servers on the default port") << "postgresql://caisse@primaire,secours/magasin"
                                                             << "primaire,secours||magasin|caisse|";
        QTest::newRow("a server of the list that is not one") << "postgresql://caisse@primaire,:x/magasin"
                                                              << "!serveur invalide";
        QTest::newRow("other scheme") << "mysql://caisse@srv/magasin"
                                      << "!adresse";
        QTest::newRow("password in the query is refused") << "postgresql://c@srv/m?password=secret"
                                                          << "!motDePasseRegistre";
        QTest::newRow("unknown option") << "postgresql://c@srv/m?statement_timeout=0"
                                        << "!statement_timeout";
        QTest::newRow("separator of the driver's options") << "postgresql://c@srv/m?application_name=a%3Bb"
                                                           << "!application_name";
    }

    void lecture()
    {
        QFETCH(QString, adresse);
        QFETCH(QString, attendu);
        QString erreur;
        const auto c = lireAdresseRegistre(adresse, erreur);
        if (attendu.startsWith('!')) {
            QVERIFY(!c);
            QVERIFY2(erreur.contains(attendu.mid(1)), qPrintable(erreur));
            QVERIFY(!erreur.contains("secret"));
            return;
        }
        QVERIFY2(c, qPrintable(erreur));
        QStringList options;
        for (const auto &[cle, valeur] : c->options)
            options << cle + "=" + valeur;
        QCOMPARE(QStringList({c->hote, c->port, c->base, c->utilisateur, options.join(',')}).join('|'),
                 attendu);
    }

    void passwordOfTheUriIsUsedButNeverShown()
    {
        const QString adresse = "postgresql://caisse:S3cret@srv:5432/magasin?sslmode=verify-full";
        QString erreur;
        QCOMPARE(lireAdresseRegistre(adresse, erreur)->motDePasse, QString("S3cret"));
        const QString montree = adresseSansSecret(adresse);
        QVERIFY(!montree.contains("S3cret"));
        QCOMPARE(montree, QString("postgresql://caisse@srv:5432/magasin?sslmode=verify-full"));
        const QString deux = "postgresql://caisse:S3cret@primaire:5432,secours:5432/magasin?sslmode=require";
        QCOMPARE(lireAdresseRegistre(deux, erreur)->motDePasse, QString("S3cret"));
        QCOMPARE(adresseSansSecret(deux),
                 QString("postgresql://caisse@primaire:5432,secours:5432/magasin?sslmode=require"));
    }
};

QTEST_GUILESS_MAIN(AdresseRegistre)
#include "tst_adresseregistre.moc"
