/*
 * Builds its rows once, in the constructor, by sorting the known looks into their groups; no row
 * is added or removed afterwards. Titles and look lists sit in two lists that share the row as
 * index, and data() and title() read from them. Settings that concern the whole grid reach the
 * lists through forEachLooks().
 */
#include "shell/LookGroupsModel.h"

#include "dock/AdjustLooksModel.h"
#include "editor/ColorLook.h"

#include <algorithm>

namespace {

// "warm" is titled "Warm"; the view shows it upper-cased.
QString titled(ColorLook::LookGroup group)
{
    QString raw = ColorLook::rawValue(group);
    if (!raw.isEmpty())
        raw[0] = raw[0].toUpper();
    return raw;
}

} // namespace

LookGroupsModel::LookGroupsModel(QObject* parent)
    : QAbstractListModel(parent)
{
    for (ColorLook::LookGroup group : ColorLook::allLookGroups()) {
        const auto belongs = [group](const ColorLook& look) {
            return look.group == group && look.id != ColorLook::original().id;
        };
        // Skipping before either list grows keeps titles and looks aligned. A group whose sole
        // look is Original counts as empty here, because belongs rejects Original.
        if (std::none_of(ColorLook::all().begin(), ColorLook::all().end(), belongs))
            continue;
        auto* looks = new AdjustLooksModel(this);
        looks->setFilter(belongs);
        m_titles << titled(group);
        m_looks << looks;
    }
}

int LookGroupsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_looks.size());
}

QVariant LookGroupsModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return m_titles.at(index.row());
    case LooksRole:
        return QVariant::fromValue<QObject*>(m_looks.at(index.row()));
    default:
        return {};
    }
}

QHash<int, QByteArray> LookGroupsModel::roleNames() const
{
    return {{TitleRole, "title"}, {LooksRole, "looks"}};
}

QString LookGroupsModel::title(int row) const
{
    // A row out of range, negative included, gives an empty string, whereas data() uses at() and
    // so depends on its index check.
    return m_titles.value(row);
}

void LookGroupsModel::forEachLooks(const std::function<void(AdjustLooksModel&)>& apply)
{
    for (AdjustLooksModel* looks : m_looks)
        apply(*looks);
}

#include "moc_LookGroupsModel.cpp"
