/*
 * Checks that the fixture's wiring reaches the gateway side: the endpoint table, the trust file
 * and the key material.
 */
#include "tests/gateways/GatewaysimFixture.h"
#include "gateways/PayEndpoints.h"

#include <gtest/gtest.h>

TEST_F(CGatewaysimTest, EndpointTableAndTrustPointAtTheSimulator) {
  const std::string url = GetEndpointUrl("AlipayPayInterfaceUrl");
  // rfind from position 0 can match only at the start, so 0 means the URL has this prefix.
  EXPECT_EQ(url.rfind("https://127.0.0.1:" + std::to_string(m_Server->Port()) + "/", 0), 0u) << url;
  EXPECT_FALSE(HttpSettings().CaFile.empty());
  EXPECT_EQ(MaterialFile("Weixin", "token_key_file").size(), 32u);
}
