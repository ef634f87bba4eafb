// The reference service over HTTPS, started by the CTest fixture.
#include <QTest>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cstdlib>

class TstServer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void answersLatest();
};

void TstServer::answersLatest()
{
    const std::string url = std::getenv("YANQI_TEST_SERVICE_URL");
    const std::string ca = std::getenv("YANQI_TEST_SERVICE_CA");
    const auto port = std::stoi(url.substr(url.rfind(':') + 1));
    httplib::SSLClient client("127.0.0.1", port);
    client.set_ca_cert_path(ca.c_str());
    client.enable_server_certificate_verification(true);
    auto res = client.Get("/v1/latest");
    QVERIFY(res);
    QCOMPARE(res->status, 200);
    QCOMPARE(nlohmann::json::parse(res->body)["ret"].get<int>(), 0);
}

QTEST_GUILESS_MAIN(TstServer)
#include "tst_server.moc"
