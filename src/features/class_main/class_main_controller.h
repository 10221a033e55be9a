#pragma once
// The category home of the current source: which categories show as tabs and in what order
// (remembered by name in box "cwl1"), which are hidden, and reloading when the source changes.

#include "catalogue/video_detail_model.h"
#include "core/runtime/async.h"
#include "core/runtime/f_base_controller.h"
#include "features/class_main/category_list_model.h"

#include <QMap>
#include <QStringList>

class ClassMainController : public FBaseController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("from ClassMainScreens")
    Q_PROPERTY(CategoryListModel *showClassList READ showClassModel CONSTANT)
    Q_PROPERTY(CategoryListModel *hideClassList READ hideClassModel CONSTANT)
    Q_PROPERTY(QStringList showNameList READ showNameList NOTIFY listsChanged)
public:
    void onInit() override;
    void onClose() override;

    // Loads the categories of the current source.
    QCoro::Task<void> getData();
    Q_INVOKABLE void reload();
    // Shows or hides one category by name and stores the shown names.
    Q_INVOKABLE void changeAndSaveShowList(const QString &name, bool show);
    // Moves the category `dragged` to the place of `target` and stores the shown names.
    Q_INVOKABLE void sortClassList(const QString &dragged, const QString &target);
    // The same by rows of the shown list (a chip dropped on another); nothing when either row is
    // outside the list or both are the same.
    Q_INVOKABLE void moveShownCategory(int from, int to);
    // Drops the list controllers of the shown categories.
    void deleteSubController();

    const QList<VideoClassModel> &showClassList() const { return m_showClassList; }
    CategoryListModel *showClassModel() { return &m_showModel; }
    CategoryListModel *hideClassModel() { return &m_hideModel; }
    const QList<VideoClassModel> &hideClassList() const { return m_hideClassList; }
    const QMap<QString, VideoClassModel> &classMap() const { return m_classMap; }
    const QStringList &showNameList() const { return m_showNameList; }

    // The name a category is kept under: its type_name, or "未知" without one.
    static QString keyName(const VideoClassModel &c);

Q_SIGNALS:
    void listsChanged();

private:
    void retryLoad() override { reload(); }
    // The lists changed: the models follow row by row, then listsChanged.
    void publishLists();
    void rebuildShowList();
    void saveNames();
    void onSourceChanged();

    QList<VideoClassModel> m_showClassList;
    QList<VideoClassModel> m_hideClassList;
    QMap<QString, VideoClassModel> m_classMap;
    QStringList m_showNameList;
    CategoryListModel m_showModel{this};
    CategoryListModel m_hideModel{this};
    QMetaObject::Connection m_sourceSubscription;
    int m_generation = 0; // a load for an earlier source does not overwrite a newer one
};
