/*
 * Reports the bytes available on the volume holding path, returning targetStatus's error for an
 * unusable item, and EIO when the volume's information is invalid, not ready or negative.
 */
#include "platform/DiskSpace.h"

#include "platform/ItemStatus.h"
#include "platform/PathBytes.h"

#include <QStorageInfo>

#include <cerrno>

int availableSpace(const char* path, std::uint64_t* bytes) {
    const ItemStatus status = targetStatus(path);
    if (status.error != 0)
        return status.error;
    const QStorageInfo storage(pathFromBytes(QByteArray(path)));
    if (!storage.isValid() || !storage.isReady())
        return EIO;
    const qint64 available = storage.bytesAvailable();
    if (available < 0)
        return EIO;
    *bytes = static_cast<std::uint64_t>(available);
    return 0;
}
