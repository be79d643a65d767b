// The Windows program files as Explorer and the loader read them: the
// version information of quorvin.exe and of the quarantine helper, their
// application manifests, and the installer's icon in every size Windows
// draws. Read back through the system's own calls from the files in
// QUORVIN_BUNDLE_DIR: the build's bundle, or the unpacked release archive.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSet>
#include <QTest>
#include <QXmlStreamReader>

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Joins the directory named by QUORVIN_BUNDLE_DIR with the relative path and makes it absolute. If
// the variable is unset, the prefix is empty and the path starts at "/".
QString bundleFile(const QString& relative) {
    return QFileInfo(qEnvironmentVariable("QUORVIN_BUNDLE_DIR") + u'/' + relative)
        .absoluteFilePath();
}

// Win32 wide-character calls get backslash separators and a std::wstring whose c_str stays valid
// for the call.
std::wstring wide(const QString& path) {
    return QDir::toNativeSeparators(path).toStdWString();
}

// A program file opened for its resources only: nothing of it runs.
struct ResourceModule {
    // Both flags map the file only for its resources. On failure the handle is null, and every
    // test checks it before use.
    explicit ResourceModule(const QString& path)
        : handle(::LoadLibraryExW(wide(path).c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
    // Frees only a handle that loaded, so a failed load is destroyed without any call.
    ~ResourceModule() {
        if (handle)
            ::FreeLibrary(handle);
    }
    // Copying is deleted so that FreeLibrary runs once per handle.
    ResourceModule(const ResourceModule&) = delete;
    ResourceModule& operator=(const ResourceModule&) = delete;

    // Goes through FindResourceW, LoadResource and LockResource, giving nullopt at the first
    // failure. FindResourceW takes the name before the type, the reverse of this method's order.
    // The bytes are copied into a QByteArray of SizeofResource length, so the result outlives the
    // module.
    std::optional<QByteArray> resource(LPCWSTR type, LPCWSTR name) const {
        const HRSRC found = ::FindResourceW(handle, name, type);
        if (!found)
            return std::nullopt;
        const HGLOBAL loaded = ::LoadResource(handle, found);
        const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
        if (!bytes)
            return std::nullopt;
        return QByteArray(static_cast<const char*>(bytes),
                          static_cast<qsizetype>(::SizeofResource(handle, found)));
    }

    // Null when LoadLibraryExW failed.
    HMODULE handle;
};

// fixed is the binary version block, and strings maps each string-table name that was found to its
// value.
struct VersionInformation {
    VS_FIXEDFILEINFO fixed{};
    QHash<QString, QString> strings;
};

// Reads in two calls: first the size, where 0 means no version resource or no file, then the whole
// block into a buffer of that size.
std::optional<VersionInformation> readVersionInformation(const QString& path) {
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(wide(path).c_str(), &ignored);
    if (size == 0)
        return std::nullopt;
    QByteArray block(static_cast<qsizetype>(size), '\0');
    if (!::GetFileVersionInfoW(wide(path).c_str(), 0, size, block.data()))
        return std::nullopt;

    VersionInformation info;
    void* value = nullptr;
    UINT length = 0;
    // The root query "\\" yields VS_FIXEDFILEINFO; a shorter length than the structure is treated
    // as missing.
    if (!::VerQueryValueW(block.data(), L"\\", &value, &length) || length < sizeof info.fixed)
        return std::nullopt;
    info.fixed = *static_cast<const VS_FIXEDFILEINFO*>(value);
    // The strings sit in the block of the first language and code page listed.
    if (!::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &length) ||
        length < 2 * sizeof(WORD))
        return std::nullopt;
    // Each translation entry is a language word followed by a code-page word. Both are printed as
    // four lowercase hex digits, so 1033 (0x409) and 1200 (0x4b0) give the table name "040904b0".
    const auto* translation = static_cast<const WORD*>(value);
    const QString table = u"%1%2"_s.arg(uint(translation[0]), 4, 16, QChar(u'0'))
                              .arg(uint(translation[1]), 4, 16, QChar(u'0'));
    // A name that is missing or has a zero length is not inserted, so strings.value returns an
    // empty QString for it.
    for (const QString& name :
         {u"CompanyName"_s, u"FileDescription"_s, u"FileVersion"_s, u"InternalName"_s,
          u"LegalCopyright"_s, u"OriginalFilename"_s, u"ProductName"_s, u"ProductVersion"_s}) {
        const std::wstring query =
            QString(u"\\StringFileInfo\\"_s + table + u'\\' + name).toStdWString();
        if (::VerQueryValueW(block.data(), query.c_str(), &value, &length) && length > 0)
            info.strings.insert(name, QString::fromWCharArray(static_cast<const wchar_t*>(value)));
    }
    return info;
}

// The manifest's settings that decide how Windows runs the program.
struct ManifestSettings {
    // Each single-valued field keeps the last occurrence in the document; an absent element leaves
    // it empty.
    QString executionLevel;
    QSet<QString> supportedOS;
    QString dpiAwareness;
    QString longPathAware;
    QString activeCodePage;
    // The parser's message when the XML is malformed; empty when reading ended cleanly.
    QString error;
};

// Scans every start element, whatever its depth or namespace, and picks out five names.
// supportedOS Ids are lower-cased so a GUID compares whatever case the manifest uses.
ManifestSettings readManifest(const QByteArray& xml) {
    ManifestSettings settings;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto name = reader.name();
        if (name == u"requestedExecutionLevel")
            settings.executionLevel = reader.attributes().value(u"level"_s).toString();
        else if (name == u"supportedOS")
            settings.supportedOS.insert(reader.attributes().value(u"Id"_s).toString().toLower());
        else if (name == u"dpiAwareness")
            settings.dpiAwareness = reader.readElementText().trimmed();
        else if (name == u"longPathAware")
            settings.longPathAware = reader.readElementText().trimmed();
        else if (name == u"activeCodePage")
            settings.activeCodePage = reader.readElementText().trimmed();
    }
    // Fields gathered before a parse error are kept, and error records why reading stopped.
    if (reader.hasError())
        settings.error = reader.errorString();
    return settings;
}

// GRPICONDIR and its entries as they are stored in an RT_GROUP_ICON resource.
#pragma pack(push, 2)
struct GroupIconEntry {
    // A width byte of 0 stands for 256 pixels, as the icon loop below decodes it.
    BYTE width;
    BYTE height;
    BYTE colors;
    BYTE reserved;
    WORD planes;
    WORD bitsPerPixel;
    // Byte length of that image's own RT_ICON resource.
    DWORD bytes;
    // Resource ID of the RT_ICON that holds this size's image, looked up in the icon loop.
    WORD id;
};
// With 2-byte packing the header is 6 bytes and each entry 14, matching the stored layout; natural
// alignment would pad an entry to 16.
struct GroupIconHeader {
    WORD reserved;
    WORD type;
    WORD count;
};
#pragma pack(pop)

// An EnumResourceNamesW callback. An integer ID is turned into its "#n" string form, which
// FindResourceW accepts in its place. Returning FALSE ends the enumeration after the first name.
BOOL CALLBACK takeFirstName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR found) {
    auto* first = reinterpret_cast<std::wstring*>(found);
    *first = IS_INTRESOURCE(name) ? L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(name))
                                  : std::wstring(name);
    return FALSE;
}

// The mean difference of two images' channels, 0 to 255.
double meanDifference(const QImage& a, const QImage& b) {
    // Converted to one 32-bit format so each scan line reads as QRgb values. The width and height
    // come from the first image, so both images are expected to have the same size.
    const QImage left = a.convertToFormat(QImage::Format_ARGB32);
    const QImage right = b.convertToFormat(QImage::Format_ARGB32);
    double total = 0;
    for (int y = 0; y < left.height(); ++y) {
        const auto* l = reinterpret_cast<const QRgb*>(left.constScanLine(y));
        const auto* r = reinterpret_cast<const QRgb*>(right.constScanLine(y));
        for (int x = 0; x < left.width(); ++x) {
            // Colours only count as far as they show.
            total += std::abs(qAlpha(l[x]) - qAlpha(r[x]));
            // Each colour channel is weighted by its own alpha, so two fully transparent pixels
            // differ by 0 whatever their colour.
            total += std::abs(qRed(l[x]) * qAlpha(l[x]) - qRed(r[x]) * qAlpha(r[x])) / 255.0;
            total += std::abs(qGreen(l[x]) * qAlpha(l[x]) - qGreen(r[x]) * qAlpha(r[x])) / 255.0;
            total += std::abs(qBlue(l[x]) * qAlpha(l[x]) - qBlue(r[x]) * qAlpha(r[x])) / 255.0;
        }
    }
    // Four terms per pixel, each at most 255. An opaque white pixel against a transparent black
    // one adds 4 × 255, which divides back to 255.
    return total / (4.0 * left.width() * left.height());
}

// Paths relative to the bundle directory, resolved by bundleFile.
const QString installer = u"quorvin.exe"_s;
const QString helper = u"resources/xppython3/XPPython3/Drop Quarantine.exe"_s;

} // namespace

class TestProgramFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // One row per program file; both must pass the same version checks.
    void versionInformation_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("installer") << installer;
        QTest::newRow("quarantine helper") << helper;
    }

    // Properties and Explorer show the product, the project's version and
    // the Debian package's copyright line; the file's original name is its own.
    void versionInformation() {
        QFETCH(QString, file);
        const QString path = bundleFile(file);
        // The message names the path, so an unset or wrong bundle directory shows up in the
        // failure.
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        const auto info = readVersionInformation(path);
        QVERIFY2(info, "no version information");

        // Every VS_FIXEDFILEINFO carries this fixed signature, so a mismatch means the block was
        // read wrongly.
        QCOMPARE(info->fixed.dwSignature, DWORD(0xFEEF04BD));
        // QUORVIN_VERSION must have exactly three dot-separated parts, or the test stops here.
        const QStringList parts = QStringLiteral(QUORVIN_VERSION).split(u'.');
        QCOMPARE(parts.size(), 3);
        // MAKELONG takes the low word first. For version 2.5.1 the MS field is 0x00020005 and the
        // LS field is 0x00010000, with the fourth part always 0.
        const DWORD high = MAKELONG(parts[1].toUShort(), parts[0].toUShort());
        const DWORD low = MAKELONG(0, parts[2].toUShort());
        QCOMPARE(info->fixed.dwFileVersionMS, high);
        QCOMPARE(info->fixed.dwFileVersionLS, low);
        QCOMPARE(info->fixed.dwProductVersionMS, high);
        QCOMPARE(info->fixed.dwProductVersionLS, low);
        // VFT_APP marks an application, as opposed to a library or driver.
        QCOMPARE(info->fixed.dwFileType, DWORD(VFT_APP));

        QCOMPARE(info->strings.value(u"ProductName"_s), u"Quorvin"_s);
        QCOMPARE(info->strings.value(u"FileVersion"_s), QStringLiteral(QUORVIN_VERSION));
        QCOMPARE(info->strings.value(u"ProductVersion"_s), QStringLiteral(QUORVIN_VERSION));
        QCOMPARE(info->strings.value(u"OriginalFilename"_s), QFileInfo(path).fileName());
        QVERIFY(!info->strings.value(u"FileDescription"_s).isEmpty());
        QVERIFY(!info->strings.value(u"CompanyName"_s).isEmpty());

        QFile copyright(QStringLiteral(QUORVIN_SOURCE_DIR) + u"/packaging/copyright"_s);
        QVERIFY(copyright.open(QIODevice::ReadOnly | QIODevice::Text));
        QString holder;
        for (const QString& line : QString::fromUtf8(copyright.readAll()).split(u'\n')) {
            if (line.startsWith(u"Copyright: "_s))
                holder = line.mid(11).trimmed();
        }
        QVERIFY(!holder.isEmpty());
        QCOMPARE(info->strings.value(u"LegalCopyright"_s), u"Copyright \u00A9 "_s + holder);
    }

    void manifest_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("dpiAwareness");
        QTest::newRow("installer") << installer << u"PerMonitorV2"_s;
        // A default QString expects no dpiAwareness element at all, since readManifest leaves the
        // field empty when the element is absent.
        QTest::newRow("quarantine helper (no window)") << helper << QString();
    }

    // The loader reads the manifest with resource ID 1: the program runs as
    // the user who starts it, on Windows 10 and 11, with long paths, UTF-8
    // as its ANSI code page and, where it has a window, sharp at any scale.
    void manifest() {
        QFETCH(QString, file);
        QFETCH(QString, dpiAwareness);
        const ResourceModule module(bundleFile(file));
        QVERIFY2(module.handle, qPrintable(bundleFile(file)));
        // Only the resource with integer ID 1 is read; a manifest stored under another ID fails
        // this check.
        const auto xml = module.resource(RT_MANIFEST, MAKEINTRESOURCEW(1));
        QVERIFY2(xml, "no application manifest");

        const ManifestSettings settings = readManifest(*xml);
        QVERIFY2(settings.error.isEmpty(), qPrintable(settings.error));
        QCOMPARE(settings.executionLevel, u"asInvoker"_s);
        // readManifest lower-cases supportedOS Ids, so the expected GUID is written in lower case
        // and only its presence is required.
        QVERIFY(settings.supportedOS.contains(u"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"_s));
        QCOMPARE(settings.longPathAware, u"true"_s);
        QCOMPARE(settings.activeCodePage, u"UTF-8"_s);
        QCOMPARE(settings.dpiAwareness, dpiAwareness);
    }

    // The installer's icon holds each size Windows draws, and each one is
    // the drawing itself at that size, as the system decodes it.
    void icon() {
        const ResourceModule module(bundleFile(installer));
        QVERIFY(module.handle);
        std::wstring group;
        ::EnumResourceNamesW(module.handle, RT_GROUP_ICON, takeFirstName,
                             reinterpret_cast<LONG_PTR>(&group));
        QVERIFY2(!group.empty(), "no icon");
        const auto directory = module.resource(RT_GROUP_ICON, group.c_str());
        // The header is copied only once the directory holds at least its 6 bytes.
        QVERIFY(directory && directory->size() >= qsizetype(sizeof(GroupIconHeader)));
        GroupIconHeader header;
        std::memcpy(&header, directory->constData(), sizeof header);
        // The count is then checked against the length: 6 entries need 6 + 6 × 14 = 90 bytes.
        QVERIFY(directory->size() >=
                qsizetype(sizeof header + header.count * sizeof(GroupIconEntry)));

        const QImage drawing(bundleFile(u"resources/AppIcon.png"_s));
        QVERIFY(!drawing.isNull());
        QList<int> sizes;
        for (int i = 0; i < header.count; ++i) {
            GroupIconEntry entry;
            std::memcpy(&entry, directory->constData() + sizeof header + i * sizeof entry,
                        sizeof entry);
            // A stored width of 0 means 256; every other size is square and stored as is.
            const int size = entry.width == 0 ? 256 : entry.width;
            sizes.append(size);
            const auto image = module.resource(RT_ICON, MAKEINTRESOURCEW(entry.id));
            QVERIFY(image);
            // TRUE asks for an icon rather than a cursor, and the requested size equals the
            // entry's own, so the call decodes this image rather than scaling another.
            const HICON icon = ::CreateIconFromResourceEx(
                reinterpret_cast<PBYTE>(const_cast<char*>(image->constData())),
                static_cast<DWORD>(image->size()), TRUE, 0x00030000, size, size, LR_DEFAULTCOLOR);
            QVERIFY2(icon, qPrintable(u"the %1 pixel image does not decode"_s.arg(size)));
            // The image is built from the handle, which is destroyed right after, before any
            // comparison.
            const QImage decoded = QImage::fromHICON(icon);
            ::DestroyIcon(icon);
            QCOMPARE(decoded.size(), QSize(size, size));
            const QImage expected =
                drawing.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            const double difference = meanDifference(decoded, expected);
            QVERIFY2(difference < 4.0, qPrintable(u"the %1 pixel image differs from the drawing "
                                                  u"by %2 on average"_s.arg(size)
                                                      .arg(difference)));
        }
        // Sorted because the directory order is not fixed. The comparison requires exactly these
        // six sizes, so a duplicate or an extra size fails.
        std::sort(sizes.begin(), sizes.end());
        QCOMPARE(sizes, (QList<int>{16, 24, 32, 48, 64, 256}));
    }
};

// Runs under a QCoreApplication, with no GUI application object.
QTEST_GUILESS_MAIN(TestProgramFile)
#include "tst_programfile.moc"
