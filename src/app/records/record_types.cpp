/*
 * Registers an adapter for each of the five stored record types with the store's single instance,
 * one call per type name, in the order written.
 */
#include "app/records/record_types.h"

#include "catalogue/video_detail_model.h"
#include "catalogue/video_host_source.h"
#include "core/store/f_strorage.h"
#include "features/download/task_info.h"
#include "features/setting/set_model.h"

void registerRecordTypes() {
    FDatabase &db = FDatabase::instance();
    db.registerAdapter(VideoHostSource::typeName());
    db.registerAdapter(TaskInfo::typeName());
    db.registerAdapter(TSInfo::typeName());
    db.registerAdapter(VideoDetailModel::typeName());
    db.registerAdapter(SetModel::typeName());
}
