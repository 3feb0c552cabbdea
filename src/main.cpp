/*
 * Starts the program: QApplication comes first because widgets need it, and as the earlier local
 * it outlives the cashier object.
 */
#include "app/cashier.h"
#include "services/session_store.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    orvel::configureApplication(app);
    orvel::Cashier cashier(orvel::ApiSettings::fromBuild(),
                           std::make_shared<orvel::SessionStore>(orvel::SessionStoreOptions::forApp()));
    return app.exec();
}
