#pragma once

// A test with its own local Data API endpoint (a fresh database on the shared PostgreSQL), a
// profile for it, a private data folder (XDG_DATA_HOME) and a store over that folder. Clients
// that the code under test builds itself go to the endpoint through AWS_ENDPOINT_URL_RDS_DATA.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <optional>

#include "HoldingClient.h"
#include "LocalDataApi.h"
#include "LocalProfile.h"
#include "QtTestSupport.h"
#include "client/DataApiClient.h"
#include "core/AppStore.h"
#include "core/ConnectionConfig.h"
#include "core/RDSDataService.h"
#include "core/Uuid.h"
#include "core/internal/ServiceClient.h"

namespace tarnwick::testing {

class LocalEndpointTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home_.isValid()) << "cannot create a temporary folder";
        qputenv("XDG_DATA_HOME", QFile::encodeName(home_.path()));
        api = LocalDataApi::start();
        ASSERT_TRUE(api) << LocalDataApi::lastStartError();
        qputenv("AWS_ENDPOINT_URL_RDS_DATA", QByteArray::fromStdString(api->endpointUrl));

        profile = profileFor(*api);
        secretAccessKey = qs(api->secretAccessKey);

        store = std::make_unique<AppStore>();
    }

    void TearDown() override {
        store.reset();
        qunsetenv("AWS_ENDPOINT_URL_RDS_DATA");
        qunsetenv("XDG_DATA_HOME");
    }

    // A service for `p` on the endpoint whose client can hold calls back.
    std::unique_ptr<RDSDataService> holdingService(const ConnectionConfig& p,
                                                   std::shared_ptr<HoldingClient>& holding) const {
        client::ClientConfig config = clientConfig(p, secretAccessKey, std::nullopt);
        config.endpointOverride = api->endpointUrl;
        holding = std::make_shared<HoldingClient>(client::DataApiClient::create(config));
        return std::make_unique<RDSDataService>(p, ServiceClient{holding});
    }

    // The private data folder (XDG_DATA_HOME).
    QString dataHome() const { return home_.path(); }

    std::unique_ptr<LocalDataApi> api;
    ConnectionConfig profile;
    QString secretAccessKey;
    std::unique_ptr<AppStore> store;

private:
    QTemporaryDir home_;
};

}  // namespace tarnwick::testing
