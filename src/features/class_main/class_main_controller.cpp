/*
 * Builds the tab list of the category home from the current source's categories and a stored order
 * of shown names. getData loads the categories, keys them by keyName in m_classMap, and splits
 * them into shown and hidden lists. Shown categories follow the stored names, or else the source's
 * order. Show, hide and move operations edit m_showNameList, rewrite box "cwl1" as one JSON array
 * and republish both models. A source change drops the category list controllers, empties
 * everything and loads again.
 */
#include "features/class_main/class_main_controller.h"

#include "catalogue/api.h"
#include "core/runtime/async.h"
#include "core/runtime/controller_registry.h"
#include "core/runtime/extension_convert.h"
#include "core/store/f_strorage.h"
#include "features/class_main/class_list_controller.h"
#include "features/class_main/class_main_boxes.h"
#include "features/home/home_controller.h"

QString ClassMainController::keyName(const VideoClassModel &c) {
    // The fallback name is used as the map key and stored name for any category whose type_name is
    // empty.
    return c.type_name ? *c.type_name : QStringLiteral("未知");
}

void ClassMainController::onInit() {
    // The connection is kept so that onClose can remove it and a closed controller no longer
    // reloads on source changes.
    m_sourceSubscription = connect(SourceState::instance(), &SourceState::currentSourceChanged, this, &ClassMainController::onSourceChanged);
    FBox &box = FStrorage::categoryBox();
    if (box.isNotEmpty()) {
        m_showNameList.clear();
        // Only the box's first entry is read. Every save clears the box and adds a single array,
        // so that entry holds the whole saved order.
        const Json &names = box.getAt(0);
        if (names.is_array())
            for (const Json &n : names) m_showNameList.append(n.is_string() ? json::toQString(n.get<std::string>()) : toStringX(n));
    }
    spawn(getData());
}

void ClassMainController::onClose() { disconnect(m_sourceSubscription); }

void ClassMainController::reload() { spawn(getData()); }

QCoro::Task<void> ClassMainController::getData() {
    // Each load takes a new generation number. A response whose number is no longer current
    // belongs to an earlier load and is dropped.
    const int generation = ++m_generation;
    const VideoHostSource source = HomeController::currentSource();
    QPointer<ClassMainController> self(this);
    std::optional<BigDataModel> result = co_await API::getIndexData(source);
    if (!self || generation != m_generation) co_return;
    if (!result) {
        change(false, false, QStringLiteral("获取数据失败"));
        co_return;
    }
    QList<VideoClassModel> a = result->classes;
    // Sources that are not scripts get an extra first category with an empty type_id, and it is
    // shown and stored like any other.
    if (!source.isScript()) {
        VideoClassModel latest;
        latest.type_id = QString();
        latest.type_name = QStringLiteral("最新");
        a.prepend(latest);
    }
    QStringList names;
    for (const VideoClassModel &c : a) {
        // A later category with the same kept name replaces the earlier one in the map, while
        // names still lists both.
        m_classMap.insert(keyName(c), c);
        names.append(keyName(c));
    }
    m_showClassList.clear();
    m_hideClassList.clear();
    // When saved names exist, shown categories follow their order. Names the source no longer has
    // are skipped, and every category not named goes to the hidden list. For example, saved
    // ["B","A"] with categories [A, B, C] gives shown [B, A] and hidden [C].
    if (!m_showNameList.isEmpty()) {
        for (const QString &name : std::as_const(m_showNameList)) {
            a.removeIf([&](const VideoClassModel &c) { return c.type_name == name; });
            auto it = m_classMap.constFind(name);
            if (it != m_classMap.cend()) m_showClassList.append(*it);
        }
        m_hideClassList.append(a);
    } else {
        m_showClassList = a;
        // Without saved names, every category is shown in the source's order. The names are kept
        // in memory but not written to the box until the first change.
        m_showNameList = names;
    }
    publishLists();
    change(true, false, std::nullopt);
}

void ClassMainController::changeAndSaveShowList(const QString &name, bool show) {
    // The box is emptied before saveNames adds the new array, so it never holds more than one
    // saved order.
    FStrorage::categoryBox().clear();
    if (show) {
        // A category being shown goes to the end of the shown list and is removed from the hidden
        // list.
        m_showNameList.append(name);
        auto it = m_classMap.constFind(name);
        if (it != m_classMap.cend()) m_showClassList.append(*it);
        m_hideClassList.removeIf([&](const VideoClassModel &c) { return c.type_name == name; });
    } else {
        m_showNameList.removeAll(name);
        m_showClassList.removeIf([&](const VideoClassModel &c) { return c.type_name == name; });
        auto it = m_classMap.constFind(name);
        if (it != m_classMap.cend()) m_hideClassList.append(*it);
    }
    saveNames();
    publishLists();
}

void ClassMainController::sortClassList(const QString &dragged, const QString &target) {
    const qsizetype a = m_showNameList.indexOf(dragged), b = m_showNameList.indexOf(target);
    // Names that are not in the shown list leave the order unchanged and store nothing.
    if (a < 0 || b < 0) return;
    m_showNameList.removeAt(a);
    // The dragged name takes the target's former index. For example, [A,B,C,D] with A dropped on C
    // gives [B,C,A,D], and C dropped on A gives [C,A,B,D].
    m_showNameList.insert(b, dragged);
    // The shown records are rebuilt from the reordered names, so the model follows the new order.
    rebuildShowList();
    FStrorage::categoryBox().clear();
    saveNames();
    publishLists();
}

void ClassMainController::rebuildShowList() {
    m_showClassList.clear();
    for (const QString &name : std::as_const(m_showNameList)) {
        auto it = m_classMap.constFind(name);
        // Names missing from the map are skipped, so a stored name the source lacks never becomes
        // a row.
        if (it != m_classMap.cend()) m_showClassList.append(*it);
    }
}

void ClassMainController::saveNames() {
    Json names = Json::array();
    for (const QString &n : std::as_const(m_showNameList)) names.push_back(json::str(n));
    FStrorage::categoryBox().add(names);
}

void ClassMainController::deleteSubController() {
    // The list controllers are registered under their category's type id, so each shown category's
    // controller is removed by that id.
    for (const VideoClassModel &c : std::as_const(m_showClassList)) ControllerRegistry::instance().remove<ClassListController>(c.type_id);
}

void ClassMainController::onSourceChanged() {
    setLoadState(LoadStateEnum::loading);
    // This must run before the lists are cleared, because it finds the controllers through the
    // type ids in m_showClassList.
    deleteSubController();
    m_showClassList.clear();
    m_hideClassList.clear();
    m_classMap.clear();
    // Publishing the empty lists before the reload lets the tabs of the old source disappear at
    // once.
    publishLists();
    spawn(getData());
}

void ClassMainController::publishLists() {
    // Both models are refilled, and then one listsChanged tells QML that showNameList may have
    // changed.
    m_showModel.setRows(m_showClassList);
    m_hideModel.setRows(m_hideClassList);
    Q_EMIT listsChanged();
}

void ClassMainController::moveShownCategory(int from, int to) {
    const QString dragged = m_showModel.nameAt(from), target = m_showModel.nameAt(to);
    // The rows are turned into names first. An empty name means the row is outside the list, and
    // nothing moves then.
    if (from == to || dragged.isEmpty() || target.isEmpty()) return;
    sortClassList(dragged, target);
}
