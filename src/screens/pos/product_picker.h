#pragma once

#include "core/json.h"

#include <QAbstractListModel>
#include <QObject>
#include <QStringList>

class QListView;

namespace orvel {

class OverlayDialog;
class OverlayHost;

// The products of one search, a name and a price-and-stock line each; texts are
// made once, when the list is given.
class ProductListModel final : public QAbstractListModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProductListModel)
public:
    enum Role { InfoRole = Qt::UserRole + 1 };

    ProductListModel(const Json& products, QObject* parent);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    const Json& product(int row) const { return m_products.at(row); }

private:
    QList<Json> m_products;
    QStringList m_names;
    QStringList m_infos;
};

// "Выберите товар": the list of several found products over the desk. The arrow keys
// move, Enter or a click picks; a click on the scrim or Esc closes it with nothing chosen.
class ProductPicker final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProductPicker)
public:
    ProductPicker(OverlayHost* overlays, const Json& products);
    OverlayDialog* dialog() const { return m_dialog; }

signals:
    void chosen(const Json& product);

private:
    void pick(int row);

    OverlayDialog* m_dialog;
    ProductListModel* m_model;
    QListView* m_list;
    bool m_picked = false;
};

} // namespace orvel
