// SPDX-License-Identifier: LGPL-2.1-or-later
// Of the transport what no scenario says: replies of its own kind, threads, and the proxy.
#include "devicesetup.h"
#include "operations/operations.h"
#include "operations/recordedanswers.h"
#include "rest/operations/retrieveemailidavailabilityrequest.h"
#include "rest/service.h"
#include "rest/transport/networkhandler.h"
#include "rest/transport/networkreplycontainer.h"
#include "rest/transport/replyproperties.h"
#include "rest/transport/serviceconnections.h"
#include "signedrequests.h"
#include "support/literals.h"
#include "support/messagelog.h"
#include "support/patience.h"
#include "support/rows.h"
#include "support/testauthority.h"

#include <QPointer>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <algorithm>

using namespace KelRestHandler;
using operations::Send;

namespace {

constexpr int patience = 10000;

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
        mValues = {};
        devicesetup::withoutModem(mValues);
        mProvider = {};
        mProvider.token = mValues.token;
    }

    void everyOperationGoesOutOnce_data()
    {
        columns<int, bool, bool>("index", "tunnelled", "kept");
        for (int i = 0; i < operations::sends().size(); ++i) {
            for (int way = 0; way < 4; ++way) {
                const bool tunnelled = way & 2;
                const bool kept = way & 1;
                QTest::addRow("%s, %s, %s", qPrintable(operations::sends().at(i).name()),
                              tunnelled ? "tunnelled" : "plain", kept ? "kept" : "fresh")
                    << i << tunnelled << kept;
            }
        }
    }
    void everyOperationGoesOutOnce()
    {
        const auto [index, tunnelled, kept] = fetch<int, bool, bool>("index", "tunnelled", "kept");
        Service service(tunnelled ? Service::Tunnelled : Service::Plain,
                        tunnelled ? mCertificate : QSslConfiguration());
        RESTRequestHandler handler;
        const RecordedAnswers answers(handler);
        const MessageLog log;
        if (kept) {
            service.server.expect(Reaction::reply(200, ""));
            handler.sendQueryMarketingRequest(mProvider, operations::consumerKey, service.base());
            QTRY_COMPARE_WITH_TIMEOUT(answers.names().size(), 1, patience);
        }
        const int before = answers.names().size();
        Reaction closing;
        closing.end = Reaction::End::Close;
        service.server.expect(closing);
        OAuthRequest* request = nullptr;
        QCOMPARE(operations::sends().at(index).run(
                     {handler, mProvider, mValues, service.base(), &request}),
                 0);
        const std::unique_ptr<OAuthRequest> owner(request);
        // The five without a signal are at an end when their reply was rejected.
        QTRY_VERIFY_WITH_TIMEOUT(answers.names().size() > before ||
                                     log.hasCritical("NetworkResponseProcessor::processResponse"
                                                     "FromServer: Unacceptable.. Returning"),
                                 patience);
        QCOMPARE(service.server.problems(), QStringList());
        QCOMPARE(service.server.requests().size(), kept ? 2 : 1);
    }

    // Some of the slots say nothing, so that no answer would miss them.
    void everyConnectionIsListenedTo()
    {
        using Manager = QNetworkAccessManager;
        ScriptedServer server;
        server.expect(Reaction::reply(200, ""));
        NetworkHandler handler(nullptr);
        QSignalSpy spy(&handler, &NetworkHandler::emailIdAvailabilityResponse);
        QCOMPARE(send(handler, server.base()), 0);
        QVERIFY(spy.wait(patience));
        int managers = 0;
        for (Manager* const manager : handler.findChildren<Manager*>()) {
            if (!disconnect(manager, &Manager::finished, &handler, nullptr))
                continue; // the one that makes the others
            ++managers;
            QVERIFY(disconnect(manager, &Manager::encrypted, &handler, nullptr));
            QVERIFY(disconnect(manager, &Manager::sslErrors, &handler, nullptr));
            QVERIFY(disconnect(manager, &Manager::authenticationRequired, &handler, nullptr));
            QVERIFY(disconnect(manager, &Manager::proxyAuthenticationRequired, &handler, nullptr));
        }
        QVERIFY(managers > 0);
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
        auto owned = makeRequest(server.base());
        const QPointer<HttpRequest> watched(owned.get());
        const MessageLog log;
        const auto refused = static_cast<NetRequestType>(type);
        QCOMPARE(handler.sendNetWorkRequest(owned.get(), refused), -1);
        QCOMPARE(handler.sendOwnedRequest(std::move(owned), refused), -1);
        QVERIFY(!watched);
        QCOMPARE(log.all(), QStringList({"C sendNetWorkRequest: invalid request type"_s,
                                         "C sendNetWorkRequest: invalid request type"_s}));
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
        QSignalSpy spy(&handler, &NetworkHandler::emailIdAvailabilityResponse);
        const MessageLog log;
        QCOMPARE(send(handler, "http://127.0.0.1:1/"_s), 0);
        handler.onNetworkRequestTimedOut(nullptr);
        QCOMPARE(log.all(),
                 QStringList({"C QNetworkAccesManager::post returned NULL"_s,
                              "C Empty pointer in NetworkHandler::onNetworkRequestTimedOut"_s}));
        QTest::qWait(20);
        QCOMPARE(spy.count(), 0);
    }

    // Between being asked whether there is one and being given a request, that is.
    void aConnectionThatGetsTooOldAtTheLastMomentTakesTheRequest()
    {
        ScriptedServer server;
        server.answerBy([](const WireRequest&) { return Reaction::reply(200, ""); });
        QNetworkAccessManager manager;
        ServiceConnections connections(
            &manager, [](QNetworkAccessManager*) {}, nullptr);
        const QNetworkRequest request{QUrl(server.base())};
        QList<QNetworkReply*> replies;
        for (int i = 0; i < ServiceConnections::maximumManagers; ++i)
            replies.append(connections.post(request, "body"));
        const auto areFinished = [&replies] {
            return std::all_of(replies.cbegin(), replies.cend(),
                               [](QNetworkReply* reply) { return reply->isFinished(); });
        };
        QTRY_VERIFY_WITH_TIMEOUT(areFinished(), patience);
        QVERIFY(connections.isFree());
        const auto restore = qScopeGuard(
            [] { ServiceConnections::setIdleMilliseconds(ServiceConnections::idleMilliseconds); });
        ServiceConnections::setIdleMilliseconds(0); // all have been idle for too long
        // As long as the replies are there.
        QTRY_VERIFY_WITH_TIMEOUT(!connections.isFree(), patience);
        replies.append(connections.post(request, "body"));
        QVERIFY(replies.last());
        QTRY_VERIFY_WITH_TIMEOUT(areFinished(), patience);
    }

    void aReplyThatIsNotOursIsIgnored()
    {
        ScriptedServer server;
        server.expect(Reaction::reply(200, ""));
        QNetworkAccessManager other;
        const std::unique_ptr<QNetworkReply> reply(other.get(QNetworkRequest(QUrl(server.base()))));
        MuteNetworkHandler handler(nullptr);
        QSignalSpy spy(&handler, &NetworkHandler::emailIdAvailabilityResponse);
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        QVERIFY(finished.wait(patience));
        handler.onFinished(reply.get());
        QCOMPARE(spy.count(), 0);
    }

    void anAbandonedRequestThatHasItsReplyIsNotAnswered()
    {
        ScriptedServer server;
        server.expect(Reaction::reply(200, ""));
        NetworkHandler handler(nullptr);
        const QSignalSpy spy(&handler, &NetworkHandler::emailIdAvailabilityResponse);
        auto request = makeRequest(server.base());
        QCOMPARE(handler.sendNetWorkRequest(request.get(), RetrieveEmailIdAvailability), 0);
        auto* const reply = handler.findChild<QNetworkReply*>();
        QVERIFY(reply);
        // It is processed from the event loop, after this.
        bool finished = false;
        connect(reply, &QNetworkReply::finished, this, [&] {
            handler.abandon(request->getRequestId());
            finished = true;
        });
        const QSignalSpy gone(reply, &QObject::destroyed);
        QTRY_VERIFY_WITH_TIMEOUT(finished, patience);
        QTRY_COMPARE_WITH_TIMEOUT(gone.count(), 1, patience);
        QTest::qWait(50);
        QCOMPARE(spy.count(), 0);
    }

    void anAnswerWithinAnotherDoesNotTakeItsPlace()
    {
        ScriptedServer server;
        server.answerBy([](const WireRequest&) { return Reaction::reply(200, ""); });
        NetworkHandler handler(nullptr);
        QList<int> answered;
        int afterwards = -1;
        connect(&handler, &NetworkHandler::emailIdAvailabilityResponse, this, [&] {
            answered.append(handler.answering().requestId);
            if (answered.size() > 1)
                return;
            send(handler, server.base());
            QTRY_COMPARE_WITH_TIMEOUT(answered.size(), 2, patience);
            afterwards = handler.answering().requestId;
        });
        QCOMPARE(send(handler, server.base()), 0);
        QTRY_VERIFY_WITH_TIMEOUT(afterwards != -1, patience);
        QCOMPARE(afterwards, answered.first());
        QVERIFY(answered.last() != answered.first());
        QTRY_COMPARE(handler.answering().requestId, -1);
    }

    void theHandlerMayBeDeletedFromASlot_data()
    {
        QTest::addColumn<bool>("late");
        QTest::newRow("of an answer") << false;
        QTest::newRow("of a time-out") << true;
    }
    void theHandlerMayBeDeletedFromASlot()
    {
        QFETCH(bool, late);
        NetworkReplyContainer::setGuardMilliseconds(late ? 50 : 60000);
        ScriptedServer server;
        server.answerBy([late](const WireRequest&) {
            return late ? Reaction::silence() : Reaction::reply(200, "");
        });
        auto* const handler = new RESTRequestHandler;
        int answers = 0;
        connect(handler, &RESTRequestHandler::emailIdAvailabilityResponse, this, [&] {
            ++answers;
            delete handler;
        });
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(handler->sendisEmailAddAvailableRequest(
                         mProvider, mValues.emailAddress, mValues.serviceTag,
                         operations::consumerKey, server.base()),
                     0);
        }
        QTRY_COMPARE_WITH_TIMEOUT(answers, 1, patience);
        QTest::qWait(50);
        QCOMPARE(answers, 1);
    }

    void whatWaitsComesAlongToAnotherThread()
    {
        ScriptedServer server;
        server.answerBy([](const WireRequest&) { return Reaction::reply(200, ""); });
        QThread thread;
        auto* const handler = new NetworkHandler(nullptr);
        QList<int> answers;
        connect(handler, &NetworkHandler::emailIdAvailabilityResponse, this,
                [&answers](int status) { answers.append(status); });
        handler->moveToThread(&thread);
        thread.start();
        constexpr int count = 3 * ServiceConnections::maximumManagers;
        const auto sendAll = [&] {
            for (int i = 0; i < count; ++i)
                send(*handler, server.base());
        };
        QMetaObject::invokeMethod(handler, sendAll, Qt::QueuedConnection);
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), count, patience);
        connect(&thread, &QThread::finished, handler, &QObject::deleteLater);
        thread.quit();
        QVERIFY(thread.wait(patience));
        QCOMPARE(answers.count(0), count);
    }

    // The network library's thread waits then until the client's has heard that the connection is
    // encrypted. Who closes that connection waits for the library's thread: for five seconds.
    void anAbandonedHandshakeHoldsNothingUp()
    {
        constexpr int lessThanTheLibraryWaits = 3000;
        Service service(Service::Tunnelled, mCertificate);
        service.server.answerBy([](const WireRequest&) { return Reaction::reply(200, ""); });
        QThread thread;
        auto* const handler = new NetworkHandler(nullptr);
        QList<int> answers;
        connect(handler, &NetworkHandler::emailIdAvailabilityResponse, this,
                [&answers](int status) { answers.append(status); });
        handler->moveToThread(&thread);
        thread.start();
        int abandoned = -1;
        const auto begin = [&] {
            auto request = makeRequest(service.base());
            abandoned = request->getRequestId();
            handler->sendOwnedRequest(std::move(request), RetrieveEmailIdAvailability);
        };
        QSemaphore isDeaf;
        QSemaphore handshakeIsDone;
        bool wasDone = false;
        const auto hearNothingUntilThen = [&] {
            isDeaf.release();
            wasDone = handshakeIsDone.tryAcquire(1, patience);
            handler->abandon(abandoned);
            send(*handler, service.base());
        };
        bool isConnected = false;
        const auto deafen = [&] {
            if (isConnected)
                return;
            QMetaObject::invokeMethod(handler, hearNothingUntilThen, Qt::QueuedConnection);
            isDeaf.acquire();
            isConnected = true;
        };
        service.server.whenConnected(deafen);
        QMetaObject::invokeMethod(handler, begin, Qt::QueuedConnection);
        QTRY_VERIFY_WITH_TIMEOUT(isConnected, patience);
        // Nothing shows that the handshake is done: its last bytes wait for the client's thread.
        QTest::qWait(300);
        handshakeIsDone.release();
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 1, lessThanTheLibraryWaits);
        connect(&thread, &QThread::finished, handler, &QObject::deleteLater);
        thread.quit();
        QVERIFY(thread.wait(patience));
        QVERIFY(wasDone);
        QCOMPARE(answers, QList<int>({0}));
        QCOMPARE(service.server.requests().size(), 1);
    }

    void whatWaitsGoesOutWhenTheAbandonedAreGone()
    {
        bool hangs = true;
        ScriptedServer server;
        server.answerBy([&hangs](const WireRequest&) {
            return hangs ? Reaction::silence() : Reaction::reply(200, "");
        });
        NetworkHandler handler(nullptr);
        const QSignalSpy spy(&handler, &NetworkHandler::emailIdAvailabilityResponse);
        QList<int> abandoned;
        for (int i = 0; i < ServiceConnections::maximumManagers; ++i) {
            auto request = makeRequest(server.base());
            abandoned.append(request->getRequestId());
            handler.sendOwnedRequest(std::move(request), RetrieveEmailIdAvailability);
        }
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), abandoned.size(), patience);
        hangs = false;
        for (const int id : abandoned)
            handler.abandon(id);
        QCOMPARE(send(handler, server.base()), 0);
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, patience);
    }

    // A variable that is not set is null; "warned" is the variable whose value is of no use.
    void theProxyComesFromTheEnvironment_data()
    {
        const auto row = rows<QByteArray, QByteArray, QString, int, QString>(
            "plain", "secure", "host", "port", "warned");
        const QByteArray plain = "http://plain.example:1";
        const QByteArray secure = "http://secure.example:2";
        row("both", plain, secure, "secure.example", 2, "");
        row("plain only", plain, {}, "plain.example", 1, "");
        row("secure only", {}, secure, "secure.example", 2, "");
        row("none", {}, {}, "", 0, "");
        row("empty", "", "", "", 0, "");
        row("no host in the one that counts", plain, "nonsense", "", 0, "https_proxy");
        row("no port", {}, "http://secure.example", "secure.example", 80, "");
        for (const char* value :
             {"proxy.example:3128", "10.0.0.1:3128", "nonsense",
              "user:the-password@proxy.example:3128", "http://:3128", "//:3128"}) {
            row(qPrintable("http_proxy="_s + text(value)), value, {}, "", 0, "http_proxy");
            row(qPrintable("https_proxy="_s + text(value)), {}, value, "", 0, "https_proxy");
        }
    }
    void theProxyComesFromTheEnvironment()
    {
        const auto [plain, secure, host, warned] =
            fetch<QByteArray, QByteArray, QString, QString>("plain", "secure", "host", "warned");
        if (!plain.isNull())
            qputenv("http_proxy", plain);
        if (!secure.isNull())
            qputenv("https_proxy", secure);
        const MessageLog log;
        const NetworkHandler handler(nullptr);
        const QNetworkProxy proxy = QNetworkProxy::applicationProxy();
        QCOMPARE(proxy.hostName(), host);
        QTEST(static_cast<int>(proxy.port()), "port");
        QCOMPARE(proxy.type(), host.isEmpty() ? QNetworkProxy::NoProxy : QNetworkProxy::HttpProxy);

        QCOMPARE(log.all().size(), warned.isEmpty() ? 0 : 1);
        const QString warning = log.all().value(0);
        if (!warned.isEmpty()) {
            QVERIFY(warning.startsWith("W "_s) && warning.contains("http://host:port"_s));
            QVERIFY(warning.contains("\"%1\""_s.arg(warned)));
            const QByteArray value = warned == "http_proxy"_s ? plain : secure;
            QVERIFY(!warning.contains(QString::fromLatin1(value)));
            QVERIFY(!warning.contains("the-password"_s));
        }
    }

    void theProxysCredentialsAreTaken()
    {
        qputenv("https_proxy", "http://user:pass%40word@proxy.example:3128");
        const NetworkHandler handler(nullptr);
        const QNetworkProxy proxy = QNetworkProxy::applicationProxy();
        QCOMPARE(proxy.user(), "user"_s);
        QCOMPARE(proxy.password(), "pass@word"_s);
    }

    // The network library's thread tells of an error and then of the end. In between, or right
    // before, anything may happen here.
    void aReplyEndsOnceWhateverComesBesideItsError_data()
    {
        columns<bool, bool>("isToldBefore", "isTimedOut");
        row("taken back after the error", true, false);
        row("timed out after the error", true, true);
        row("taken back before the error", false, false);
        row("timed out before the error", false, true);
    }
    void aReplyEndsOnceWhateverComesBesideItsError()
    {
        QFETCH(const bool, isToldBefore);
        QFETCH(const bool, isTimedOut);
        Service service(Service::Plain);
        service.server.answerBy([](const WireRequest&) {
            Reaction closing;
            closing.end = Reaction::End::Close;
            return closing;
        });
        const MessageLog log;
        NetworkHandler handler(nullptr);
        QSignalSpy answers(&handler, &NetworkHandler::emailIdAvailabilityResponse);
        auto request = makeRequest(service.base());
        const int id = request->getRequestId();
        handler.sendOwnedRequest(std::move(request), RetrieveEmailIdAvailability);
        const QPointer<QNetworkReply> reply = handler.findChild<QNetworkReply*>();
        QVERIFY(reply);
        const auto end = [&] {
            QVERIFY(!reply->isFinished());
            if (isTimedOut) {
                reply->setProperty(ReplyProperty::timedOut, 1);
                QMetaObject::invokeMethod(&handler, "onNetworkRequestTimedOut",
                                          Q_ARG(QNetworkReply*, reply.data()));
            } else {
                handler.abandon(id);
            }
        };
        if (isToldBefore) {
            connect(reply, &QNetworkReply::errorOccurred, this, end);
        } else {
            // As that thread has it called.
            QVERIFY(QMetaObject::invokeMethod(
                reply, "httpError", Qt::QueuedConnection,
                Q_ARG(QNetworkReply::NetworkError, QNetworkReply::RemoteHostClosedError),
                Q_ARG(QString, "closed"_s)));
            end();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!reply, patience);
        QCOMPARE(answers.size(), isTimedOut ? 1 : 0);
        // And the connection's place is free for the next.
        service.server.answerBy([](const WireRequest&) { return Reaction::reply(200, ""); });
        send(handler, service.base());
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), isTimedOut ? 2 : 1, patience);
        QCOMPARE(log.all(), QStringList());
    }

private:
    std::unique_ptr<HttpRequest> makeRequest(const QString& base)
    {
        return std::make_unique<RetrieveEmailIdAvailabilityRequest>(
            mProvider, mValues.emailAddress, mValues.serviceTag, operations::consumerKey, base,
            RetrieveEmailIdAvailability);
    }

    int send(NetworkHandler& handler, const QString& base)
    {
        return handler.sendOwnedRequest(makeRequest(base), RetrieveEmailIdAvailability);
    }

    const TestAuthority mAuthority;
    const QSslConfiguration mCertificate =
        mAuthority.serverFor("service.example", "DNS:service.example");
    RecordingProvider mProvider;
    operations::Values mValues;
};

QTEST_GUILESS_MAIN(TestTransport)
#include "tst_transport.moc"
