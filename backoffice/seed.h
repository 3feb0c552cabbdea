#pragma once

#include "db.h"

#include <string>

// Fills an empty database with a demo shop and its cashier; `history` past sales spread
// over the last 60 days. Does nothing to a database that already has products.
void seedDemo(orvel::bo::Db& db, const std::string& user, const std::string& password, int history);
