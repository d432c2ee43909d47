// SPDX-License-Identifier: LGPL-2.1-or-later
#include "rest/operations/retrieveusernameavailabilityrequest.h"
#include "rest/request/clientidentification.h"
#include "rest/restrequesthandler.h"
#include "rest/transport/networkhandler.h"
#include "rest/transport/networkreplycontainer.h"
#include "support/fixedsigner.h"
#include "support/literals.h"
#include "support/messagelog.h"
#include "support/rows.h"
#include "support/scriptedserver.h"

#include <QElapsedTimer>
#include <QNetworkProxy>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace KelRestHandler;

namespace {

const auto consumerKey = "the key"_s;
const QByteArray freeName =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><userNameAvailabilityResponse/>";

constexpr int patience = 5000;

// A request whose verb the test chooses.
class VerbRequest : public OAuthRequest
{
public:
    VerbRequest(ISignatureProvider& provider, const QString& verb, const QString& base,
                const QString& language = "fi"_s)
        : OAuthRequest(provider, consumerKey, base, RetrieveUserNameAvailability, language),
          mVerb(verb)
    {
        createOAuthRequest();
    }
    QString createXMLMessage() override { return "<a>\u00e4</a>"_s; }
    QString getRestURL() override { return baseAddress() + "availability/x"_s; }
    QString getHttpRequestType() override { return mVerb; }
    bool isTokenRequired() override { return false; }

private:
    QString mVerb;
};

// A network library that makes no reply.
class MuteNetworkHandler : public NetworkHandler
{
public:
    using NetworkHandler::NetworkHandler;
    using NetworkHandler::onFinished;
    using NetworkHandler::onNetworkRequestTimedOut;

protected:
    QNetworkReply* post(const QNetworkRequest& /*request*/, const QByteArray& /*body*/) override
    {
        return nullptr;
    }
};

UserNameAvailabilityResponse answerIn(const QSignalSpy& spy, int index = 0)
{
    return spy.at(index).at(0).value<UserNameAvailabilityResponse>();
}

// A server that reacts to one request, and the request on its way.
struct Exchange
{
    Exchange(ISignatureProvider& provider, const Reaction& reaction,
             const QString& language = "fi"_s)
        : request(provider, "GET"_s, server.base(), language)
    {
        server.expect(reaction);
        QCOMPARE(handler.sendNetWorkRequest(&request, RetrieveUserNameAvailability), 0);
    }

    ScriptedServer server;
    NetworkHandler handler{nullptr};
    QSignalSpy spy{&handler, &NetworkHandler::userNameAvailabilityResponse};
    VerbRequest request;
};

} // namespace

class TestTransport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // before any test shortens it
        QCOMPARE(NetworkReplyContainer::guardMilliseconds(), 60000);
    }

    void init()
    {
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        qunsetenv("http_proxy");
        qunsetenv("https_proxy");
        NetworkReplyContainer::setGuardMilliseconds(60000);
        ClientIdentification::setDescriptionReader([] {
            return DeviceDescription{"Maker"_s, "Model"_s, "1.2"_s};
        });
        ClientIdentification::setAddressReader([] {
            return QList<QHostAddress>{QHostAddress("127.0.0.1"_s), QHostAddress("fe80::1"_s),
                                       QHostAddress("10.0.0.5"_s), QHostAddress("192.168.1.2"_s)};
        });
    }
    void theHeaderSetIsComplete()
    {
        Exchange one(mSigner, Reaction::reply(200, freeName));
        QVERIFY(one.spy.wait(patience));

        const WireRequest& seen = one.server.requests().first();
        const QList<QPair<QByteArray, QByteArray>> expected = {
            {"Accept-Language", "fi"},
            {"Content-Type", "application/x-www-form-urlencoded"},
            {"X-Halda-Original-User-Agent", "QtDE/2.0 (MakerModel/1.2)"},
            {"True-Client-IP", "10.0.0.5"},
            {"X-Halda-Original-IP", "10.0.0.5"},
            {"X-Halda-Original-User-IP", "10.0.0.5"},
            {"X-Forwarded-For", "10.0.0.5,192.168.1.2"},
            {"rest-verb", "GET"},
        };
        for (const auto& header : expected) {
            QVERIFY2(seen.headers.contains(header), header.first.constData());
            QCOMPARE(seen.headerCount(header.first), 1);
        }
        QCOMPARE(seen.method, "POST"_ba);
        QCOMPARE(seen.body, "XMLContent=%3Ca%3E%C3%A4%3C%2Fa%3E"_ba);
        QCOMPARE(seen.headerCount("Authorization"), 1);
        QVERIFY(seen.header("Authorization").startsWith("OAuth realm=\""));
    }

    // Some of the slots say nothing, so that no answer would miss them.
    void everyConnectionIsListenedTo()
    {
        using Manager = QNetworkAccessManager;
        Exchange one(mSigner, Reaction::reply(200, freeName));
        QVERIFY(one.spy.wait(patience));
        int managers = 0;
        for (Manager* const manager : one.handler.findChildren<Manager*>()) {
            NetworkHandler* const handler = &one.handler;
            if (!disconnect(manager, &Manager::finished, handler, nullptr))
                continue; // the one that makes the others
            ++managers;
            QVERIFY(disconnect(manager, &Manager::encrypted, handler, nullptr));
            QVERIFY(disconnect(manager, &Manager::sslErrors, handler, nullptr));
            QVERIFY(disconnect(manager, &Manager::authenticationRequired, handler, nullptr));
            QVERIFY(disconnect(manager, &Manager::proxyAuthenticationRequired, handler, nullptr));
        }
        QVERIFY(managers > 0);
    }

    void aLineBreakInALanguageStartsNoHeader()
    {
        Exchange one(mSigner, Reaction::reply(200, freeName), "fi\r\nX-Smuggled: yes"_s);
        QVERIFY(one.spy.wait(patience));
        QCOMPARE(one.server.requests().first().headerCount("X-Smuggled"), 0);
        QCOMPARE(one.server.requests().first().header("Accept-Language"), "fiX-Smuggled: yes"_ba);
    }

    void aTypeOutsideTheTableIsRefused_data()
    {
        QTest::addColumn<int>("type");
        for (const int type : {-1, 0, lastNetRequestType + 1, 1000})
            QTest::addRow("%d", type) << type;
    }
    void aTypeOutsideTheTableIsRefused()
    {
        QFETCH(int, type);
        ScriptedServer server;
        NetworkHandler handler(nullptr);
        VerbRequest request(mSigner, "GET"_s, server.base());
        const MessageLog log;
        QCOMPARE(handler.sendNetWorkRequest(&request, static_cast<NetRequestType>(type)), -1);
        QVERIFY(log.hasCritical("sendNetWorkRequest: invalid request type"));
        QTest::qWait(50);
        QCOMPARE(server.connections(), 0);
    }

    void withoutARequestNothingIsSent()
    {
        NetworkHandler handler(nullptr);
        const MessageLog log;
        QCOMPARE(handler.sendNetWorkRequest(nullptr, RetrieveUserNameAvailability), -1);
        QCOMPARE(handler.sendOwnedRequest(nullptr, RetrieveUserNameAvailability), -1);
        QCOMPARE(log.all(), QStringList());
    }

    void aMissingReplyIsLoggedAndNothingElse()
    {
        MuteNetworkHandler handler(nullptr);
        QSignalSpy spy(&handler, &NetworkHandler::userNameAvailabilityResponse);
        VerbRequest request(mSigner, "GET"_s, "http://127.0.0.1:1/"_s);
        const MessageLog log;
        QCOMPARE(handler.sendNetWorkRequest(&request, RetrieveUserNameAvailability), 0);
        QVERIFY(log.hasCritical("QNetworkAccesManager::post returned NULL"));
        QTest::qWait(20);
        QCOMPARE(spy.count(), 0);
    }

    void aNullReplyThatTimesOutIsLogged()
    {
        MuteNetworkHandler handler(nullptr);
        const MessageLog log;
        handler.onNetworkRequestTimedOut(nullptr);
        QVERIFY(log.hasCritical("Empty pointer in NetworkHandler::onNetworkRequestTimedOut"));
    }

    void aSilentServerIsAnsweredOnceWithATimeOut()
    {
        NetworkReplyContainer::setGuardMilliseconds(100);
        Reaction late = Reaction::reply(200, freeName);
        late.delayMilliseconds = 300;
        Exchange one(mSigner, late);
        QVERIFY(one.spy.wait(patience));
        QCOMPARE(answerIn(one.spy).status, 404);
        QCOMPARE(answerIn(one.spy).requestId, one.request.getRequestId());
        QCOMPARE(answerIn(one.spy).consumerKey, consumerKey);
        QTest::qWait(500);
        QCOMPARE(one.spy.count(), 1);
    }

    void aRequestThatWaitsTooLongForAConnectionIsAnsweredToo()
    {
        constexpr int connections = 6;
        ScriptedServer server;
        Reaction silence;
        silence.end = Reaction::End::Hang;
        NetworkHandler handler(nullptr);
        QSignalSpy spy(&handler, &NetworkHandler::userNameAvailabilityResponse);
        VerbRequest request(mSigner, "GET"_s, server.base());
        for (int i = 0; i < connections; ++i) {
            server.expect(silence);
            QCOMPARE(handler.sendNetWorkRequest(&request, RetrieveUserNameAvailability), 0);
        }
        NetworkReplyContainer::setGuardMilliseconds(100);
        VerbRequest waiting(mSigner, "GET"_s, server.base());
        QCOMPARE(handler.sendNetWorkRequest(&waiting, RetrieveUserNameAvailability), 0);
        QVERIFY(spy.wait(patience));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(answerIn(spy).status, 404);
        QCOMPARE(answerIn(spy).requestId, waiting.getRequestId());
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), connections, patience);
    }

    void theGuardIsNeverEarly_data()
    {
        QTest::addColumn<int>("milliseconds");
        // A coarse timer of these would be early or late by up to a twentieth.
        for (const int milliseconds : {40, 110, 210, 310, 410, 1010})
            QTest::addRow("%d ms", milliseconds) << milliseconds;
    }
    void theGuardIsNeverEarly()
    {
        QFETCH(int, milliseconds);
        NetworkReplyContainer::setGuardMilliseconds(milliseconds);
        ScriptedServer server;
        Reaction silence;
        silence.end = Reaction::End::Hang;
        for (int i = 0; i < 5; ++i)
            server.expect(silence);
        NetworkHandler handler(nullptr);
        VerbRequest request(mSigner, "GET"_s, server.base());
        QElapsedTimer clock;
        QVector<qint64> ends;
        connect(&handler, &NetworkHandler::userNameAvailabilityResponse, this,
                [&] { ends.append(clock.nsecsElapsed()); });
        // Timers that are due together end together: one after the other, between two milliseconds.
        clock.start();
        QVector<qint64> starts;
        for (int i = 0; i < 5; ++i) {
            starts.append(clock.nsecsElapsed());
            QCOMPARE(handler.sendNetWorkRequest(&request, RetrieveUserNameAvailability), 0);
            QTest::qWait(3);
        }
        QTRY_COMPARE_WITH_TIMEOUT(ends.size(), starts.size(), patience);
        for (int i = 0; i < ends.size(); ++i)
            QVERIFY2(ends.at(i) - starts.at(i) >= milliseconds * Q_INT64_C(1000000),
                     qPrintable(QString::number(ends.at(i) - starts.at(i))));
    }

    void transportFailuresGetTheirStatus_data()
    {
        columns<Reaction, int>("reaction", "status");
        const auto raw = [](const QByteArray& bytes) {
            Reaction reaction;
            reaction.bytes = bytes;
            reaction.end = Reaction::End::Close;
            return reaction;
        };
        QTest::newRow("closed before the headers") << raw("") << 402;
        QTest::newRow("closed within the headers") << raw("HTTP/1.1 200 OK\r\nDate: Tue") << 402;
        row("closed after the headers", raw("HTTP/1.1 200 OK\r\nContent-Length: 80\r\n\r\n"), 402);
        row("cut body",
            raw("HTTP/1.1 200 OK\r\nContent-Length: 80\r\n\r\n<?xml version=\"1.0\"?><userNam"),
            402);
        QTest::newRow("not HTTP") << raw("SSH-2.0-nothing for you\r\n\r\n") << 402;
        // HTTP status and what Qt makes of it; 413 has no name
        const QList<QPair<int, int>> rows = {
            {400, 419},
            {401, 504},
            {402, 422},
            {403, 413},
            {404, 415},
            {405, 414},
            {406, 422},
            {407, 412},
            {408, 422},
            {409, 1004},
            {410, 1004},
            {415, 422},
            {418, 419},
            {422, 422},
            {423, 422},
            {429, 422},
            {500, 1004},
            {501, 1004},
            {502, 1004},
            {503, 1004},
            {504, 1004},
            {200, 0},
            {204, 0},
            {299, 0},
            // No error for Qt, but no success either: nothing was done, and no redirect is followed
            {300, 423},
            {301, 423},
            {302, 423},
            {303, 423},
            {304, 423},
            {307, 423},
            {308, 423},
            {101, 423},
            {199, 423},
        };
        for (const auto& row : rows)
            QTest::addRow("HTTP %d", row.first) << Reaction::reply(row.first, "") << row.second;
    }
    void transportFailuresGetTheirStatus()
    {
        const auto [reaction, status] = fetch<Reaction, int>("reaction", "status");
        Exchange one(mSigner, reaction);
        QVERIFY(one.spy.wait(patience));
        QCOMPARE(answerIn(one.spy).status, status);
        QCOMPARE(answerIn(one.spy).available, status == 0);
        QTest::qWait(20);
        QCOMPARE(one.spy.count(), 1);
    }

    void aClosedPortIsAConnectionRefused()
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const QString base = "http://127.0.0.1:%1/"_s.arg(closed.serverPort());
        closed.close();
        NetworkHandler handler(nullptr);
        QSignalSpy spy(&handler, &NetworkHandler::userNameAvailabilityResponse);
        VerbRequest request(mSigner, "GET"_s, base);
        QCOMPARE(handler.sendNetWorkRequest(&request, RetrieveUserNameAvailability), 0);
        QVERIFY(spy.wait(patience));
        QCOMPARE(answerIn(spy).status, 401);
    }

    void anAddressWithoutSenseIsAnsweredToo_data()
    {
        columns<QString, int>("base", "status");
        QTest::newRow("unknown protocol") << "nosuch://host/"_s << 418;
        QTest::newRow("no address") << QString() << 418;
    }
    void anAddressWithoutSenseIsAnsweredToo()
    {
        QFETCH(QString, base);
        NetworkHandler handler(nullptr);
        QSignalSpy spy(&handler, &NetworkHandler::userNameAvailabilityResponse);
        VerbRequest request(mSigner, "GET"_s, base);
        QCOMPARE(handler.sendNetWorkRequest(&request, RetrieveUserNameAvailability), 0);
        QVERIFY(spy.count() == 1 || spy.wait(patience));
        QTEST(answerIn(spy).status, "status");
    }

    void aReplyPastAllMeasureIsEnded_data()
    {
        QTest::addColumn<bool>("announced");
        QTest::newRow("announced by its length") << true;
        QTest::newRow("growing without end") << false;
    }
    void aReplyPastAllMeasureIsEnded()
    {
        QFETCH(bool, announced);
        const QByteArray huge(static_cast<int>(NetworkReplyContainer::maximumReplyBytes) + 1, ' ');
        Reaction reaction;
        reaction.bytes = announced
                             ? "HTTP/1.1 200 OK\r\nContent-Length: 50000000\r\n\r\n"
                             : "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + freeName + huge;
        Exchange one(mSigner, reaction);
        QVERIFY(one.spy.wait(patience));
        QCOMPARE(answerIn(one.spy).status, 423);
        QVERIFY(!answerIn(one.spy).available);
        QTest::qWait(20);
        QCOMPARE(one.spy.count(), 1);
    }

    void aReplyThatCannotBeReadIsAFailure_data()
    {
        columns<int, QByteArray, int>("httpStatus", "body", "status");
        const QByteArray declaration = "<?xml version=\"1.0\"?>";
        const QByteArray error = declaration + "<e><errorCode>accountLocked</errorCode></e>";
        const QByteArray page = declaration + "<html><body/></html>";
        const QByteArray entities =
            declaration + "<!DOCTYPE a [<!ENTITY b 'c'>]><userNameAvailabilityResponse/>";
        const QByteArray deep = declaration + "<a>"_ba.repeated(300) + "</a>"_ba.repeated(300);
        const QByteArray many = declaration + "<userNameAvailabilityResponse>" +
                                "<a/>"_ba.repeated(20'000) + "</userNameAvailabilityResponse>";
        const QByteArray attributes =
            declaration + "<userNameAvailabilityResponse " + "a='' "_ba.repeated(65) + "/>";
        QTest::newRow("document type") << 200 << entities << 423;
        QTest::newRow("document type with an error") << 404 << entities << 423;
        QTest::newRow("depth") << 200 << deep << 423;
        QTest::newRow("elements") << 200 << many << 423;
        QTest::newRow("attributes") << 200 << attributes << 423;
        QTest::newRow("redirect with a document") << 302 << freeName << 0;
        QTest::newRow("redirect with an error document") << 302 << error << 510;
        QTest::newRow("redirect with a page") << 302 << page << 423;
        QTest::newRow("redirect with half a document") << 302 << freeName.chopped(9) << 423;
        QTest::newRow("redirect with a text") << 302 << "moved"_ba << 423;
        QTest::newRow("page") << 200 << page << 0;
        QTest::newRow("half a document") << 200 << freeName.chopped(9) << 0;
        QTest::newRow("text") << 200 << "done"_ba << 0;
    }
    void aReplyThatCannotBeReadIsAFailure()
    {
        const auto [httpStatus, body] = fetch<int, QByteArray>("httpStatus", "body");
        Exchange one(mSigner, Reaction::reply(httpStatus, body));
        QVERIFY(one.spy.wait(patience));
        QTEST(answerIn(one.spy).status, "status");
        QCOMPARE(one.server.problems(), QStringList());
    }

    void repliesAreMatchedByTheirIdentifier()
    {
        ScriptedServer server;
        const int count = 12;
        for (int i = 0; i < count; ++i)
            server.expect(Reaction::reply(200, freeName));
        NetworkHandler handler(nullptr);
        QSignalSpy spy(&handler, &NetworkHandler::userNameAvailabilityResponse);
        QList<int> sent;
        for (int i = 0; i < count; ++i) {
            VerbRequest request(mSigner, "GET"_s, server.base());
            sent.append(request.getRequestId());
            QCOMPARE(handler.sendNetWorkRequest(&request, RetrieveUserNameAvailability), 0);
        }
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), count, patience);
        QList<int> answered;
        for (int i = 0; i < count; ++i)
            answered.append(answerIn(spy, i).requestId);
        std::sort(answered.begin(), answered.end());
        QCOMPARE(answered, sent);
    }

    void aReplyThatIsNotOursIsIgnored()
    {
        ScriptedServer server;
        server.expect(Reaction::reply(200, freeName));
        QNetworkAccessManager other;
        QNetworkReply* const reply = other.get(QNetworkRequest(QUrl(server.base())));
        MuteNetworkHandler handler(nullptr);
        QSignalSpy spy(&handler, &NetworkHandler::userNameAvailabilityResponse);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait(patience));
        handler.onFinished(reply);
        reply->setProperty("timeoutRequest", 0); // marked, but without the rest
        handler.onFinished(reply);
        QCOMPARE(spy.count(), 0);
        delete reply;
    }

    void anOwnedRequestThatIsRefusedDiesAtOnce()
    {
        NetworkHandler handler(nullptr);
        auto request = std::make_unique<VerbRequest>(mSigner, "GET"_s, QString());
        const QPointer<VerbRequest> watched(request.get());
        const MessageLog log;
        QCOMPARE(handler.sendOwnedRequest(std::move(request), static_cast<NetRequestType>(0)), -1);
        QVERIFY(!watched);
    }

    void theHandlerMayBeDeletedFromASlot()
    {
        ScriptedServer server;
        server.expect(Reaction::reply(200, freeName));
        server.expect(Reaction::reply(200, freeName));
        auto* const handler = new RESTRequestHandler;
        int answers = 0;
        connect(handler, &RESTRequestHandler::userNameAvailabilityResponse, this, [&] {
            ++answers;
            delete handler;
        });
        OAuthRequest* first = nullptr;
        OAuthRequest* second = nullptr;
        QCOMPARE(
            handler->sendisUserIdAvailRequest(mSigner, "a"_s, consumerKey, server.base(), &first),
            0);
        QCOMPARE(
            handler->sendisUserIdAvailRequest(mSigner, "b"_s, consumerKey, server.base(), &second),
            0);
        QTRY_COMPARE_WITH_TIMEOUT(answers, 1, patience);
        QTest::qWait(50);
        QCOMPARE(answers, 1);
        delete first;
        delete second;
    }

    void theHandlerMayBeDeletedFromASlotOnATimeOut()
    {
        NetworkReplyContainer::setGuardMilliseconds(50);
        ScriptedServer server;
        Reaction silence;
        silence.end = Reaction::End::Hang;
        server.expect(silence);
        auto* const handler = new RESTRequestHandler;
        int answers = 0;
        connect(handler, &RESTRequestHandler::userNameAvailabilityResponse, this, [&] {
            ++answers;
            delete handler;
        });
        OAuthRequest* request = nullptr;
        QCOMPARE(
            handler->sendisUserIdAvailRequest(mSigner, "a"_s, consumerKey, server.base(), &request),
            0);
        QTRY_COMPARE_WITH_TIMEOUT(answers, 1, patience);
        QTest::qWait(50);
        delete request;
    }

    void theProxyComesFromTheEnvironment_data()
    {
        columns<QByteArray, QByteArray, QString, int>("plain", "secure", "host", "port");
        QTest::newRow("both") << "http://plain.example:1"_ba
                              << "http://secure.example:2"_ba
                              << "secure.example"_s << 2;
        QTest::newRow("plain only")
            << "http://plain.example:1"_ba << QByteArray() << "plain.example"_s << 1;
        QTest::newRow("secure only") << QByteArray() << "http://secure.example:2"_ba
                                     << "secure.example"_s << 2;
        QTest::newRow("none") << QByteArray() << QByteArray() << QString() << 0;
        QTest::newRow("no host") << QByteArray() << "nonsense"_ba << QString() << 0;
        QTest::newRow("no host in the one that counts") << "http://plain.example:1"_ba
                                                        << "nonsense"_ba << QString() << 0;
        QTest::newRow("no scheme") << QByteArray() << "secure.example:2"_ba << QString() << 0;
        QTest::newRow("no port") << QByteArray() << "http://secure.example"_ba
                                 << "secure.example"_s << 80;
    }
    void theProxyComesFromTheEnvironment()
    {
        const auto [plain, secure] = fetch<QByteArray, QByteArray>("plain", "secure");
        if (!plain.isNull())
            qputenv("http_proxy", plain);
        if (!secure.isNull())
            qputenv("https_proxy", secure);
        const NetworkHandler handler(nullptr);
        const QNetworkProxy proxy = QNetworkProxy::applicationProxy();
        QTEST(proxy.hostName(), "host");
        QTEST(static_cast<int>(proxy.port()), "port");
        QCOMPARE(proxy.type(),
                 proxy.hostName().isEmpty() ? QNetworkProxy::NoProxy : QNetworkProxy::HttpProxy);
    }

    void aProxyThatIsNotUsedIsWarnedOf_data()
    {
        columns<QByteArray, QByteArray>("variable", "value");
        for (const char* variable : {"http_proxy", "https_proxy"}) {
            for (const char* value :
                 {"proxy.example:3128", "10.0.0.1:3128", "nonsense",
                  "user:the-password@proxy.example:3128", "http://:3128", "//:3128"})
                QTest::addRow("%s=%s", variable, value)
                    << QByteArray(variable) << QByteArray(value);
        }
    }
    void aProxyThatIsNotUsedIsWarnedOf()
    {
        const auto [variable, value] = fetch<QByteArray, QByteArray>("variable", "value");
        qputenv(variable, value);
        const MessageLog log;
        const NetworkHandler handler(nullptr);
        QCOMPARE(QNetworkProxy::applicationProxy().type(), QNetworkProxy::NoProxy);
        const QStringList warnings = log.all();
        QCOMPARE(warnings.size(), 1);
        QVERIFY(warnings.at(0).startsWith(QLatin1String("W ")));
        QVERIFY(warnings.at(0).contains(QLatin1Char('"') + QString::fromLatin1(variable) +
                                        QLatin1Char('"')));
        QVERIFY(warnings.at(0).contains(QLatin1String("http://host:port")));
        QVERIFY(!warnings.at(0).contains(QString::fromLatin1(value)));
        QVERIFY(!warnings.at(0).contains(QLatin1String("the-password")));
    }

    void aProxyThatIsUsedOrNotSetIsNotWarnedOf_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("not set") << QByteArray();
        QTest::newRow("empty") << ""_ba;
        QTest::newRow("used") << "http://proxy.example:3128"_ba;
    }
    void aProxyThatIsUsedOrNotSetIsNotWarnedOf()
    {
        QFETCH(QByteArray, value);
        if (!value.isNull())
            qputenv("https_proxy", value);
        const MessageLog log;
        const NetworkHandler handler(nullptr);
        QCOMPARE(log.all(), QStringList());
    }

    void theProxysCredentialsAreTaken()
    {
        qputenv("https_proxy", "http://user:pass%40word@proxy.example:3128");
        const NetworkHandler handler(nullptr);
        const QNetworkProxy proxy = QNetworkProxy::applicationProxy();
        QCOMPARE(proxy.user(), "user"_s);
        QCOMPARE(proxy.password(), "pass@word"_s);
    }

private:
    FixedSigner mSigner;
};

Q_DECLARE_METATYPE(Reaction)

QTEST_GUILESS_MAIN(TestTransport)
#include "tst_transport.moc"
