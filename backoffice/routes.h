/*
 * Each function adds one group of endpoints to a server before it listens.
 */
#pragma once

#include <httplib.h>

namespace orvel::bo {

void addAuthRoutes(httplib::Server& server);
void addCatalogRoutes(httplib::Server& server);
void addSalesRoutes(httplib::Server& server);
void addReturnRoutes(httplib::Server& server);

} // namespace orvel::bo
