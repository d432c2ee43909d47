// SPDX-License-Identifier: LGPL-2.1-or-later
#include "rest/request/serviceaddress.h"
#include "signedrequests.h"
#include "support/literals.h"
#include "support/oauthoracle.h"
#include "support/rows.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QUrl>

using namespace KelRestHandler;
using OAuthOracle::Parameters;

namespace {

const auto nonce = "{d2719f2f-4f4c-4a34-b8b5-6f4a2f1d9a6e}"_s;

/// One request, and by hand what the service takes it for.
struct Row
{
    QString url;
    QString address;   ///< what is signed: scheme, host and path, decoded
    Parameters before; ///< query items, decoded, whose names come before "oauth_"
    Parameters after;  ///< those whose names come behind
    QString document;
    QString consumerKey = "dpf43f3p2l4k5l03"_s;
    QString secret = "kd94hf93k423kf44"_s;
    QString token;
    bool useToken = false;
    // Other implementations put "XMLContent" in its alphabetical place, so with a name before it in
    // the query, their whole result is another one and only the pieces can be compared.
    bool documentComesFirstAnyway = true;
};

Row plainRow()
{
    Row row;
    row.url = "https://account.example/rest/1.0/tokens"_s;
    row.address = row.url;
    return row;
}

Row documentRow(const QString& document)
{
    Row row = plainRow();
    row.document = document;
    return row;
}

Row queryRow(const char* query, const Parameters& before, const Parameters& after = {})
{
    Row row = plainRow();
    row.url = row.address + text(query);
    row.before = before;
    row.after = after;
    row.document = "<a/>"_s;
    return row;
}

Row pathRow(const char* url, const char* address)
{
    Row row;
    row.url = text(url);
    row.address = text(address);
    return row;
}

QPair<QString, QString> item(const char* name, const char* value)
{
    return {text(name), text(value)};
}

QString controlCharacters()
{
    QString all;
    for (ushort code = 1; code < 32; ++code)
        all += QChar(code);
    return all + QChar(0x7f) + QChar(0x80) + QChar(0x9f);
}

QString megabyte()
{
    return "<note text=\"caf\u00e9 & more\"/>"_s.repeated(1 << 15).left(1 << 20);
}

// The parameters in the service's order: the document, then everything by name.
Parameters inOrder(const Row& row)
{
    Parameters all;
    if (!row.document.isEmpty())
        all.append({"XMLContent"_s, row.document});
    all += row.before;
    all.append({"oauth_consumer_key"_s, row.consumerKey});
    all.append({"oauth_nonce"_s, nonce});
    all.append({"oauth_signature_method"_s, "HMAC-SHA1"_s});
    all.append({"oauth_timestamp"_s, "1137242096"_s});
    if (row.useToken)
        all.append({"oauth_token"_s, row.token});
    all.append({"oauth_version"_s, "1.0"_s});
    all += row.after;
    return all;
}

OAuthOracle::Call oracleCall(const Row& row)
{
    OAuthOracle::Call call;
    call.address = row.address;
    if (!row.document.isEmpty())
        call.parameters.append({"XMLContent"_s, row.document});
    call.parameters += row.before;
    call.parameters += row.after;
    call.consumerKey = row.consumerKey;
    call.secret = row.secret;
    call.nonce = nonce;
    call.timeStamp = "1137242096"_s;
    if (row.useToken)
        call.token = row.token;
    return call;
}

RecordingProvider providerFor(const Row& row)
{
    RecordingProvider provider;
    provider.secret = row.secret;
    provider.token = row.token;
    return provider;
}

OperationFacts factsFor(const Row& row)
{
    OperationFacts facts;
    facts.address = row.url;
    facts.document = row.document;
    facts.consumerKey = row.consumerKey;
    facts.tokenRequired = row.useToken;
    return facts;
}

QString signatureBase(const Row& row)
{
    RecordingProvider provider = providerFor(row);
    FactualOperation operation(provider, factsFor(row));
    return operation.createSignatureBase(nonce, provider.timeStamp, row.url, row.document, "POST"_s,
                                         row.useToken);
}

QString headerValue(const QString& header, const char* name)
{
    const QRegularExpression piece(QLatin1String("[ ,]") + QLatin1String(name) +
                                   QLatin1String("=\"([^\"]*)"));
    return piece.match(header).captured(1);
}

} // namespace

Q_DECLARE_METATYPE(Row)

class SigningTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void baseStringAndSignatureAgreeWithOtherImplementations_data()
    {
        QTest::addColumn<Row>("row");

        QTest::newRow("no document") << plainRow();
        QTest::newRow("ASCII document") << documentRow(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><user xmlns=\"https://a.example/s\"/>"_s);
        QTest::newRow("cyrillic") << documentRow("<name>Лев Толстой</name>"_s);
        QTest::newRow("chinese") << documentRow("<name>魯迅</name>"_s);
        QTest::newRow("right to left") << documentRow("<name>نجيب محفوظ</name>"_s);
        QTest::newRow("emoji") << documentRow("<mood>😀🧑‍🚀</mood>"_s);
        row("markup and delimiters", documentRow("a=b&c=d&amp;<![CDATA[x]]>%41%%+ +"_s));
        QTest::newRow("one megabyte") << documentRow(megabyte());
        QTest::newRow("control characters") << documentRow(controlCharacters());
        row("lone surrogates",
            documentRow("x"_s + QChar(0xD800) + QLatin1Char('y') + QChar(0xDC00)));

        QTest::newRow("language") << queryRow("?lang=en", {item("lang", "en")});
        row("language, country, format",
            queryRow("?lang=en&country=GB&format=html",
                     {item("country", "GB"), item("format", "html"), item("lang", "en")}));
        row("name behind the oauth names",
            queryRow("?zone=7&lang=fi", {item("lang", "fi")}, {item("zone", "7")}));
        row("a repeated name keeps its last value",
            queryRow("?lang=en&country=GB&lang=fi", {item("country", "GB"), item("lang", "fi")}));
        row("empty values", queryRow("?lang=&country", {item("country", ""), item("lang", "")}));
        row("encoded names and values", queryRow("?l%61ng=%E2%98%83&country=a%26b%3Dc%20d",
                                                 {item("country", "a&b=c d"), item("lang", "☃")}));
        row("unencoded non-Latin value", queryRow("?lang=日本語", {item("lang", "日本語")}));
        // A plus sign is a plus sign: this is an address, not a form.
        row("plus signs",
            queryRow("?country=a%2Bb&lang=a+b", {item("country", "a+b"), item("lang", "a+b")}));
        QTest::newRow("trailing separator") << queryRow("?lang=en&", {item("lang", "en")});
        row("underscore between the cases",
            queryRow("?a_=1&aA=2&aa=3", {item("aA", "2"), item("a_", "1"), item("aa", "3")}));

        Row upperCase = queryRow("?lang=en&Zone=1&COUNTRY=GB",
                                 {item("COUNTRY", "GB"), item("Zone", "1"), item("lang", "en")});
        upperCase.documentComesFirstAnyway = false;
        QTest::newRow("upper case sorts before lower case") << upperCase;

        QTest::newRow("encoded path")
            << pathRow("https://account.example/rest/1.0/availability/a%20b%C3%A9",
                       "https://account.example/rest/1.0/availability/a bé");
        QTest::newRow("unencoded path")
            << pathRow("https://account.example/rest/1.0/availability/a bé",
                       "https://account.example/rest/1.0/availability/a bé");
        // Elsewhere an encoded "/" stays apart from a plain one; the service decodes the path
        // first.
        QTest::newRow("encoded slash")
            << pathRow("https://account.example/rest/1.0/availability/a%2Fb",
                       "https://account.example/rest/1.0/availability/a/b");
        QTest::newRow("upper case scheme and host") << pathRow(
            "HTTPS://Account.EXAMPLE/rest/1.0/Tokens", "https://account.example/rest/1.0/Tokens");
        QTest::newRow("dot segments stay") << pathRow("https://account.example/rest/./a/../b",
                                                      "https://account.example/rest/./a/../b");
        QTest::newRow("token in the path")
            << pathRow("https://account.example/rest/1.0/tokens/AQEA~x-y_z.1",
                       "https://account.example/rest/1.0/tokens/AQEA~x-y_z.1");

        Row odd = documentRow("<a/>"_s);
        odd.consumerKey = "key &=+%/\"ключ😀"_s;
        odd.secret = "secret &=+%/\"тайна😀"_s;
        odd.token = "token &=+%/\"\nжетон😀"_s;
        odd.useToken = true;
        QTest::newRow("odd characters in key, secret and token") << odd;

        Row token = documentRow("<a/>"_s);
        token.token = "nnch734d00sl2jdk"_s;
        token.useToken = true;
        QTest::newRow("token") << token;

        Row longSecret = token;
        longSecret.secret = QString(300, QLatin1Char('s'));
        QTest::newRow("secret longer than a block") << longSecret;
    }
    void baseStringAndSignatureAgreeWithOtherImplementations()
    {
        QFETCH(Row, row);
        const QString base = signatureBase(row);
        QCOMPARE(base, QString::fromLatin1(
                           OAuthOracle::baseStringWithLiboauth(row.address, inOrder(row))));

        const QByteArray key = OAuthOracle::encodeWithLiboauth(row.secret) + '&';
        const QString signature = CryptographicUtils::HMACSHA1(base, QString::fromLatin1(key));
        QCOMPARE(signature,
                 QString::fromLatin1(OAuthOracle::signWithLiboauth(base.toLatin1(), key)));

        if (!row.documentComesFirstAnyway)
            return;
        const OAuthOracle::Call call = oracleCall(row);
        QCOMPARE(signature, QString::fromLatin1(OAuthOracle::signatureWithLiboauth(call)));
        // Qt Network Authorization signs the address in its encoded form; the service signs the
        // decoded one, so they agree on addresses without anything to decode.
        if (row.address == QString::fromLatin1(QUrl(row.address).toEncoded()))
            QCOMPARE(signature, QString::fromLatin1(OAuthOracle::signatureWithQt(call)));
    }

    void theHeaderVerifiesWithOtherImplementations_data()
    {
        baseStringAndSignatureAgreeWithOtherImplementations_data();
    }
    void theHeaderVerifiesWithOtherImplementations()
    {
        QFETCH(Row, row);
        RecordingProvider provider = providerFor(row);
        FactualOperation operation(provider, factsFor(row));
        const QString header = operation.createOAuthHeader(row.url, row.document, "POST"_s);

        // The verifying side knows nothing but the header, the request and the secret.
        OAuthOracle::Call call = oracleCall(row);
        call.nonce = QUrl::fromPercentEncoding(headerValue(header, "oauth_nonce").toLatin1());
        call.timeStamp = headerValue(header, "oauth_timestamp");
        QCOMPARE(call.nonce.size(), 38);
        QCOMPARE(call.timeStamp, provider.timeStamp);

        Parameters inHeader = {{"oauth_consumer_key"_s, row.consumerKey},
                               {"oauth_nonce"_s, call.nonce},
                               {"oauth_timestamp"_s, call.timeStamp},
                               {"oauth_signature_method"_s, "HMAC-SHA1"_s},
                               {"oauth_version"_s, "1.0"_s}};
        if (row.useToken)
            inHeader.append({"oauth_token"_s, row.token});
        const QVector<QByteArray> wanted = OAuthOracle::headerPiecesWithLiboauth(inHeader);

        QStringList pieces = header.split(", "_s);
        QCOMPARE(pieces.size(), wanted.size() + 2);
        QCOMPARE(pieces.takeFirst(), QLatin1String(OAuthRealm) + QLatin1Char('"'));
        const QString signature = pieces.takeAt(3);
        for (int i = 0; i < wanted.size(); ++i) {
            QString expected = QString::fromLatin1(wanted.at(i));
            if (expected.startsWith(QLatin1String("oauth_token=")))
                expected.chop(1); // the token stays unclosed
            QCOMPARE(pieces.at(i), expected);
        }

        if (row.documentComesFirstAnyway) {
            QCOMPARE(signature, "oauth_signature=\""_s +
                                    QString::fromLatin1(OAuthOracle::signatureWithLiboauth(call)) +
                                    QLatin1Char('"'));
        } else {
            Row signedRow = row;
            QByteArray base = OAuthOracle::baseStringWithLiboauth(row.address, inOrder(signedRow));
            base.replace(
                QUrl::toPercentEncoding(QString::fromLatin1(QUrl::toPercentEncoding(nonce))),
                QUrl::toPercentEncoding(QString::fromLatin1(QUrl::toPercentEncoding(call.nonce))));
            const QByteArray key = OAuthOracle::encodeWithLiboauth(row.secret) + '&';
            QCOMPARE(signature, "oauth_signature=\""_s +
                                    QString::fromLatin1(OAuthOracle::signWithLiboauth(base, key)) +
                                    QLatin1Char('"'));
        }
    }

    void theWorkedExampleOfOAuthCoreIsReproduced()
    {
        // OAuth Core 1.0, appendix A.5: the request to photos.example.net. It is a GET, and this
        // service has POST only, so the verb is handed in as the example has it.
        RecordingProvider provider;
        provider.token = "nnch734d00sl2jdk"_s;
        OperationFacts facts;
        facts.consumerKey = "dpf43f3p2l4k3l03"_s;
        FactualOperation operation(provider, facts);
        const QString base = operation.createSignatureBase(
            "kllo9940pd9333jh"_s, "1191242096"_s,
            "http://photos.example.net/photos?file=vacation.jpg&size=original"_s, QString(),
            "GET"_s, true);
        QCOMPARE(base, "GET&http%3A%2F%2Fphotos.example.net%2Fphotos&file%3Dvacation.jpg%26"
                       "oauth_consumer_key%3Ddpf43f3p2l4k3l03%26oauth_nonce%3Dkllo9940pd9333jh%26"
                       "oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D1191242096%26"
                       "oauth_token%3Dnnch734d00sl2jdk%26oauth_version%3D1.0%26size%3Doriginal"_s);
        QCOMPARE(CryptographicUtils::HMACSHA1(base, "kd94hf93k423kf44&pfkkdhi9sl3r4s00"_s),
                 "tR3+Ty81lMeYAr/Fid0kMTYa/WM="_s);
    }

    void aZeroCharacterIsSignedLikeAnyOther()
    {
        // liboauth's C strings end at it, Qt's do not.
        Row row = documentRow("a"_s + QChar(0) + QLatin1Char('b'));
        const QString base = signatureBase(row);
        QVERIFY2(base.contains(QLatin1String("&XMLContent%3Da%2500b%26oauth_consumer_key")),
                 qPrintable(base));
        QCOMPARE(CryptographicUtils::HMACSHA1(base, row.secret + QLatin1Char('&')),
                 QString::fromLatin1(OAuthOracle::signatureWithQt(oracleCall(row))));
    }

    void theVerbIsSignedInUpperCase()
    {
        const Row row = plainRow();
        RecordingProvider provider = providerFor(row);
        FactualOperation operation(provider, factsFor(row));
        const QString base = operation.createSignatureBase(nonce, provider.timeStamp, row.url,
                                                           QString(), "delete"_s, false);
        QVERIFY2(base.startsWith(QLatin1String("DELETE&https%3A%2F%2F")), qPrintable(base));
    }

    void portUserNameQueryAndFragmentAreNotPartOfTheSignedAddress()
    {
        Row row = plainRow();
        row.url = "https://user:word@account.example:8443/rest/1.0/tokens?lang=en#top"_s;
        QCOMPARE(signatureBase(row),
                 "POST&https%3A%2F%2Faccount.example%2Frest%2F1.0%2Ftokens&lang%3Den%26"
                 "oauth_consumer_key%3Ddpf43f3p2l4k5l03%26oauth_nonce%3D"
                 "%257Bd2719f2f-4f4c-4a34-b8b5-6f4a2f1d9a6e%257D%26"
                 "oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D1137242096%26"
                 "oauth_version%3D1.0"_s);
    }

    void aQueryCannotReplaceAnOAuthParameter()
    {
        const QString base =
            signatureBase(queryRow("?oauth_nonce=1&oauth_version=9&oauth_token=t", {}));
        QCOMPARE(base.count(QLatin1String("oauth_nonce")), 1);
        QVERIFY2(base.contains(QLatin1String("oauth_nonce%3D%257Bd2719f2f")), qPrintable(base));
        QVERIFY2(base.endsWith(QLatin1String("%26oauth_token%3Dt%26oauth_version%3D1.0")),
                 qPrintable(base));
    }

    void anEmptyNeededTokenIsSignedButNotSent()
    {
        RecordingProvider provider;
        provider.token = QString();
        OperationFacts facts;
        facts.tokenRequired = true;
        FactualOperation operation(provider, facts);
        QVERIFY2(provider.signedBase.contains(QLatin1String("%26oauth_token%3D%26oauth_version")),
                 qPrintable(provider.signedBase));
        QVERIFY(provider.signedWithToken);
        const QString header = operation.getHeaders().value("Authorization"_s);
        QVERIFY2(header.endsWith(QLatin1String(", oauth_version=\"1.0\"")), qPrintable(header));
    }

    void theHeaderIsExactlyWhatTheServiceReceives()
    {
        RecordingProvider provider;
        provider.fixedSignature = "tR3+Ty81lMeYAr/Fid0kMTYa/WM="_s;
        FactualOperation operation(provider, {});
        const QString header = operation.createOAuthHeader(operation.facts.address,
                                                           operation.facts.document, "POST"_s);

        const QString sentNonce = headerValue(header, "oauth_nonce");
        QCOMPARE(header, "OAuth realm=\"https://account.example\"\", "
                         "oauth_consumer_key=\"key\", "
                         "oauth_nonce=\"%1\", "
                         "oauth_timestamp=\"1137242096\", "
                         "oauth_signature=\"tR3+Ty81lMeYAr/Fid0kMTYa/WM=\", "
                         "oauth_signature_method=\"HMAC-SHA1\", "
                         "oauth_version=\"1.0\""_s.arg(sentNonce));
        static const QRegularExpression encodedUuid(
            "^%7B[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}%7D$"_s);
        QVERIFY2(encodedUuid.match(sentNonce).hasMatch(), qPrintable(sentNonce));
    }

    void headerValuesAreEncoded()
    {
        RecordingProvider provider;
        provider.timeStamp = "1 2"_s;
        OperationFacts facts;
        facts.consumerKey = "k\"é, "_s;
        FactualOperation operation(provider, facts);
        const QString header = operation.getHeaders().value("Authorization"_s);
        QVERIFY2(header.contains(QLatin1String(", oauth_consumer_key=\"k%22%C3%A9%2C%20\", ")),
                 qPrintable(header));
        QVERIFY2(header.contains(QLatin1String(", oauth_timestamp=\"1%202\", ")),
                 qPrintable(header));
    }

    void everyHeaderHasANonceOfItsOwn()
    {
        RecordingProvider provider;
        FactualOperation operation(provider, {});
        QSet<QString> nonces;
        constexpr int headers = 1000;
        for (int i = 0; i < headers; ++i) {
            const QString header =
                operation.createOAuthHeader(operation.facts.address, QString(), "POST"_s);
            const QString sent = headerValue(header, "oauth_nonce");
            nonces.insert(sent);
            QVERIFY2(provider.signedBase.contains(
                         QString(sent).replace(QLatin1Char('%'), QLatin1String("%25"))),
                     qPrintable(provider.signedBase));
        }
        QCOMPARE(nonces.size(), headers);
    }
};

QTEST_GUILESS_MAIN(SigningTest)
#include "tst_signing.moc"
