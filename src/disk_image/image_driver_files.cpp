#include "disk_image/image_driver_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <utility>

#include "disk_image/dos_path.h"
#include "disk_image/fat_volume.h"
#include "image/name_lookup.h"
#include "image/span_journal.h"

namespace kormix {

namespace {

constexpr size_t sector = 512;
constexpr const char* check_advice = " (the image may be damaged: check it with fsck.fat -n)";
// A DOS .COM program has at most 64 KiB; a file inside an image may have a little more room.
constexpr uint32_t largest_driver = 16u << 20;
// Folders within folders deeper than this are taken for a loop when drivers are searched for.
constexpr int deepest_folder = 32;

// A run of the file's bytes that lies in one place of the disk.
struct Extent {
    uint64_t file_offset = 0;
    uint64_t place = 0;
    uint64_t length = 0;
};

uint64_t mixed(uint64_t hash, uint64_t value) {
    for (int i = 0; i < 8; ++i) {
        hash = (hash ^ ((value >> (8 * i)) & 0xFF)) * 0x100000001b3u;
    }
    return hash;
}

std::string folder_of(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string reason_of(const DriverFiles& files) {
    if (!files.last_error_kind().empty()) {
        return "it is not a regular file: it is " + files.last_error_kind();
    }
    return std::strerror(files.last_error());
}

bool names_match(const std::string& typed, const FolderEntry& entry) {
    return equal_ignoring_ascii_case(typed, entry.name) ||
           equal_ignoring_ascii_case(typed, entry.short_name);
}

std::string parts_list(const DiskLayout& layout) {
    std::string text;
    for (const DiskPart& part : layout.parts) {
        text += (text.empty() ? "" : ", ") + std::to_string(part.number) + " (type " +
                part.described().substr(part.described().find("type ") + 5);
        if (part.letter != 0) {
            text.pop_back();
            text += std::string(", ") + part.letter + ":)";
        }
    }
    return text;
}

}  // namespace

// The image file as one open of it, and the disk it holds.
struct ImageDriverFiles::Disk {
    std::unique_ptr<DriverFile> host;
    FileIdentity identity;  // the image file's
    std::unique_ptr<FileByteDevice> own;
    ByteDevice* device = nullptr;
    DiskLayout layout;
};

// What a path inside the image stands for.
struct ImageDriverFiles::Resolved {
    enum class Kind { file, folder, missing, not_folder, damaged, failed };
    Kind kind = Kind::missing;
    std::string path;  // as the files give it back; the name as asked where it was not found
    FolderEntry entry;
    std::vector<Extent> extents;
    uint64_t part_offset = 0;
    int error = 0;  // the device's, when a read failed; the reason of a refusal that has one
};

// A file inside the image. Its reads and writes go to the places its clusters have on the disk;
// a write never goes past its end, so it is never extended. A write that spans more than one
// place is journalled first; one that fails is undone before it returns, and where even that
// fails, undone at the next write (the save's putting back of the old bytes), or by the next run
// from the journal.
class ImageDriverFiles::File : public DriverFile {
public:
    File(ImageDriverFiles& files, std::unique_ptr<Disk> disk, Resolved resolved,
         FileIdentity identity, bool writable)
        : files_(files),
          disk_(std::move(disk)),
          extents_(std::move(resolved.extents)),
          size_(resolved.entry.size),
          identity_(identity),
          writable_(writable) {}

    long read(uint8_t* buffer, size_t length) override {
        const uint64_t left = position_ < size_ ? size_ - position_ : 0;
        const size_t count = static_cast<size_t>(std::min<uint64_t>(length, left));
        for (const Piece& piece : pieces(position_, count)) {
            if (!disk_->device->read_at(piece.place, buffer + piece.at, piece.length)) {
                error_ = disk_->device->error();
                return -1;
            }
        }
        position_ += count;
        return static_cast<long>(count);
    }

    long write(const uint8_t* buffer, size_t length) override {
        if (!writable_) {
            error_ = EBADF;
            return -1;
        }
        // Never past the file's end: the image keeps every cluster where it is.
        const uint64_t left = position_ < size_ ? size_ - position_ : 0;
        const size_t count = static_cast<size_t>(std::min<uint64_t>(length, left));
        if (count == 0) {
            error_ = ENOSPC;
            return length == 0 ? 0 : -1;
        }
        if (pending_ && !undo_pending()) {
            return -1;
        }
        Journal journal;
        for (const Piece& piece : pieces(position_, count)) {
            JournalSpan span;
            span.offset = piece.place;
            span.before.resize(piece.length);
            if (!disk_->device->read_at(piece.place, span.before.data(), piece.length)) {
                error_ = disk_->device->error();
                return -1;
            }
            span.after.assign(buffer + piece.at, buffer + piece.at + piece.length);
            journal.spans.push_back(std::move(span));
        }
        const bool journalled = journal.spans.size() > 1;
        if (journalled) {
            const int failed = write_journal(files_.host_, files_.choice_.image, journal);
            if (failed != 0) {
                error_ = failed;
                return -1;
            }
        }
        DeviceAsFile disk(*disk_->device);
        // One place is written as a file is, made durable by the save's own flush; the places
        // of a journalled write are flushed before the journal goes.
        const bool written = journalled ? write_spans(disk, journal)
                                        : disk.seek(journal.spans[0].offset) &&
                                              disk.write(journal.spans[0].after.data(), count) ==
                                                  static_cast<long>(count);
        if (!written) {
            error_ = disk.error();
            if (roll_back_spans(disk, journal)) {
                if (journalled) {
                    remove_journal(files_.host_, files_.choice_.image);
                }
                return -1;  // as it was
            }
            // Left for the next write to undo, and for the next run should none come.
            pending_ = std::move(journal);
            pending_journalled_ =
                journalled || write_journal(files_.host_, files_.choice_.image, *pending_) == 0;
            return count > 1 ? 1 : -1;
        }
        if (journalled) {
            // What the journal was for is on the disk; a journal left behind is dropped by the
            // next run, which finds the image as the journal's new bytes.
            remove_journal(files_.host_, files_.choice_.image);
        }
        position_ += count;
        if (count < length) {
            error_ = ENOSPC;
        }
        return static_cast<long>(count);
    }

    bool sync() override {
        if (!disk_->device->flush()) {
            error_ = disk_->device->error();
            return false;
        }
        return true;
    }

    bool close() override {
        if (!disk_->host->close()) {
            error_ = disk_->host->error();
            return false;
        }
        return true;
    }

    bool seek(uint64_t offset) override {
        position_ = offset;
        return true;
    }

    bool identify(FileIdentity& identity) override {
        identity = identity_;
        return true;
    }

    // The image file's own lock is the driver's: one run at a time changes anything inside it.
    bool lock() override {
        if (!disk_->host->lock()) {
            error_ = disk_->host->error();
            return false;
        }
        return true;
    }

private:
    struct Piece {
        uint64_t place;  // on the disk
        size_t at;       // in the caller's buffer
        size_t length;
    };

    std::vector<Piece> pieces(uint64_t from, size_t count) const {
        std::vector<Piece> found;
        const uint64_t to = from + count;
        for (const Extent& extent : extents_) {
            const uint64_t start = std::max(from, extent.file_offset);
            const uint64_t end = std::min(to, extent.file_offset + extent.length);
            if (start < end) {
                found.push_back(Piece{extent.place + (start - extent.file_offset),
                                      static_cast<size_t>(start - from),
                                      static_cast<size_t>(end - start)});
            }
        }
        return found;
    }

    bool undo_pending() {
        DeviceAsFile disk(*disk_->device);
        if (!roll_back_spans(disk, *pending_)) {
            error_ = disk.error();
            return false;
        }
        if (pending_journalled_) {
            remove_journal(files_.host_, files_.choice_.image);
        }
        pending_.reset();
        return true;
    }

    ImageDriverFiles& files_;
    std::unique_ptr<Disk> disk_;
    std::vector<Extent> extents_;
    uint64_t size_;
    FileIdentity identity_;
    bool writable_;
    uint64_t position_ = 0;
    std::optional<Journal> pending_;  // a failed write whose old bytes could not go back
    bool pending_journalled_ = false;
};

ImageDriverFiles::ImageDriverFiles(DriverFiles& host, ImageChoice choice, ImageServices services)
    : host_(host), choice_(std::move(choice)), services_(std::move(services)) {}

ImageDriverFiles::~ImageDriverFiles() = default;

std::string ImageDriverFiles::damaged(const std::string& what, const std::string& problem) {
    damage_ = what + " " + problem + check_advice;
    return damage_;
}

std::unique_ptr<ImageDriverFiles::Disk> ImageDriverFiles::open_disk(Access access,
                                                                    std::string& problem,
                                                                    int& error) {
    const std::string& image = choice_.image;
    auto disk = std::make_unique<Disk>();
    disk->host = access == Access::read_write  ? host_.open_read_write(image)
                 : access == Access::read_only ? host_.open_read_only(image)
                                               : host_.open_to_lock(image);
    if (!disk->host) {
        error = host_.last_error() != 0 ? host_.last_error() : EINVAL;
        problem = image + " cannot be opened: " + reason_of(host_);
        return nullptr;
    }
    auto failed = [&](int number) -> std::unique_ptr<Disk> {
        error = number;
        problem = image + " cannot be read: " + std::strerror(number);
        return nullptr;
    };
    if (!disk->host->identify(disk->identity)) {
        return failed(disk->host->error());
    }
    const uint64_t size = disk->identity.length;
    if (container_.kind == Container::Kind::library) {
        disk->device = library_device_.get();
    } else {
        uint8_t first[sector] = {};
        uint8_t last[sector] = {};
        FileByteDevice whole(*disk->host, size);
        if (!whole.read_at(0, first, std::min<uint64_t>(size, sector)) ||
            !whole.read_at(size - std::min<uint64_t>(size, sector), last,
                           std::min<uint64_t>(size, sector))) {
            return failed(whole.error());
        }
        const Container now = identify_container(first, last, size);
        if (now.kind != container_.kind) {
            error = EIO;
            problem = image + " has become " + now.name + " since this run began";
            return nullptr;
        }
        disk->own = std::make_unique<FileByteDevice>(*disk->host, now.disk_size);
        disk->device = disk->own.get();
    }
    std::string layout_problem;
    if (!read_disk_layout(*disk->device, disk->layout, layout_problem)) {
        if (layout_problem.empty()) {
            return failed(disk->device->error());
        }
        error = EIO;
        problem = damaged(image + ":", layout_problem);
        return nullptr;
    }
    return disk;
}

ImageDriverFiles::Resolved ImageDriverFiles::resolve(Disk& disk, const std::string& name) {
    Resolved found;
    found.path = name;
    const std::optional<DosPath> path = parse_dos_path(name);
    if (!path) {
        return found;
    }
    const DiskPart* part = nullptr;
    const int wanted_number =
        default_part_ < layout_.parts.size() ? layout_.parts[default_part_].number : -1;
    for (const DiskPart& candidate : disk.layout.parts) {
        if (path->letter != 0 ? candidate.letter == path->letter
                              : candidate.number == wanted_number) {
            part = &candidate;
            break;
        }
    }
    if (part == nullptr || (!part->fat_type() && part->number != 0)) {
        return found;
    }
    const char letter = part->letter;
    auto fail = [&](int error) {
        found.kind = Resolved::Kind::failed;
        found.error = error;
        return found;
    };
    auto damage = [&](const std::string& what, const std::string& problem) {
        found.kind = Resolved::Kind::damaged;
        damaged(what, problem);
        return found;
    };
    uint8_t boot[sector];
    if (!disk.device->read_at(part->offset, boot, sector)) {
        return fail(disk.device->error());
    }
    FatGeometry geometry;
    std::string problem;
    if (!read_boot_sector(boot, part->length, geometry, problem)) {
        return damage(part->number == 0 ? "The volume" : "The volume of " + part->described(),
                      "does not make sense: " + problem);
    }
    FatVolume volume(*disk.device, part->offset, geometry);
    found.part_offset = part->offset;
    std::vector<std::string> shown;
    std::set<uint32_t> folder_clusters;
    uint32_t folder = 0;
    for (size_t i = 0; i < path->parts.size(); ++i) {
        const std::string& wanted = path->parts[i];
        const bool last = i + 1 == path->parts.size();
        std::optional<FolderEntry> match;
        std::map<uint32_t, std::string> neighbours;  // the other entries' first clusters
        std::vector<uint32_t> clusters;
        const bool read = volume.read_folder(
            folder,
            [&](const FolderEntry& entry) {
                if (!match && names_match(wanted, entry)) {
                    match = entry;
                } else if (entry.first_cluster != 0) {
                    neighbours.emplace(entry.first_cluster, entry.name);
                }
                // The rest of the folder matters only around the driver itself.
                return last || !match;
            },
            clusters, problem);
        const std::string folder_path =
            shown.empty() ? (letter != 0 ? std::string(1, letter) + ":\\" : std::string("\\"))
                          : path_as_dos_shows(letter, shown);
        if (!read) {
            if (problem.empty()) {
                return fail(disk.device->error());
            }
            return damage("The folder " + folder_path, problem);
        }
        folder_clusters.insert(clusters.begin(), clusters.end());
        if (!match) {
            found.path = path_with_slashes(letter, shown) + "/" + wanted;
            return found;
        }
        shown.push_back(match->name);
        found.path = path_with_slashes(letter, shown);
        const std::string dos_path = path_as_dos_shows(letter, shown);
        if (!last) {
            if (!match->is_folder()) {
                found.kind = Resolved::Kind::not_folder;
                return found;
            }
            if (!volume.valid_cluster(match->first_cluster)) {
                return damage("The folder " + dos_path, "points at cluster " +
                                                            std::to_string(match->first_cluster) +
                                                            ", outside the volume");
            }
            folder = match->first_cluster;
            continue;
        }
        found.entry = *match;
        if (match->is_folder()) {
            found.kind = Resolved::Kind::folder;
            return found;
        }
        // Its chain is walked and kept whole (a backup reads it all), so a size that no driver
        // has is refused before a hostile image can make the walk take the memory it gives.
        if (match->size > largest_driver) {
            found.kind = Resolved::Kind::damaged;
            found.error = EFBIG;
            damage_ = dos_path + " is " + std::to_string(match->size) +
                      " bytes, more than the 16 MiB a driver file inside a disk image may have";
            return found;
        }
        const uint32_t cluster_bytes = geometry.cluster_bytes;
        const size_t wanted_clusters = static_cast<size_t>(
            (static_cast<uint64_t>(match->size) + cluster_bytes - 1) / cluster_bytes);
        std::vector<uint32_t> chain;
        if (!volume.follow_chain(match->first_cluster, wanted_clusters, 0, chain, problem)) {
            if (problem.empty()) {
                return fail(disk.device->error());
            }
            return damage("The cluster chain of " + dos_path, problem);
        }
        // Two chains that meet are cross-linked: as far as this file's own chain can tell, it
        // must not run into its folders' clusters nor into its neighbours' first ones.
        for (const uint32_t cluster : chain) {
            if (folder_clusters.count(cluster) != 0) {
                return damage("The cluster chain of " + dos_path,
                              "runs into cluster " + std::to_string(cluster) +
                                  ", which a folder on its path holds (cross-linked)");
            }
            const auto neighbour = neighbours.find(cluster);
            if (neighbour != neighbours.end()) {
                return damage("The cluster chain of " + dos_path,
                              "runs into cluster " + std::to_string(cluster) + ", where " +
                                  neighbour->second + " begins (cross-linked)");
            }
        }
        for (size_t c = 0; c < chain.size(); ++c) {
            const uint64_t offset = static_cast<uint64_t>(c) * cluster_bytes;
            const uint64_t length = std::min<uint64_t>(cluster_bytes, match->size - offset);
            const uint64_t place = volume.cluster_place(chain[c]);
            if (!found.extents.empty() &&
                found.extents.back().place + found.extents.back().length == place) {
                found.extents.back().length += length;
            } else {
                found.extents.push_back(Extent{offset, place, length});
            }
        }
        found.kind = Resolved::Kind::file;
    }
    return found;
}

std::unique_ptr<DriverFile> ImageDriverFiles::open_inside(const std::string& path, Access access) {
    // Checked each time the image is opened to be written: an emulator may have been started
    // on it while the dialogue ran. A library's server holds the image itself meanwhile.
    if (access == Access::read_write && container_.kind != Container::Kind::library &&
        services_.holder && services_.holder(choice_.image) == ImageHold::held) {
        damage_ = choice_.image + " " + held_text();
        note_error(EBUSY, choice_.image);
        return nullptr;
    }
    std::string problem;
    int error = 0;
    std::unique_ptr<Disk> disk = open_disk(access, problem, error);
    if (!disk) {
        note_error(error, choice_.image);
        return nullptr;
    }
    Resolved found = resolve(*disk, path);
    switch (found.kind) {
        case Resolved::Kind::file:
            break;
        case Resolved::Kind::folder:
            note_not_regular(found.path, "a folder");
            return nullptr;
        case Resolved::Kind::missing:
            note_error(ENOENT, found.path);
            return nullptr;
        case Resolved::Kind::not_folder:
            note_error(ENOTDIR, found.path);
            return nullptr;
        case Resolved::Kind::damaged:
            note_error(found.error != 0 ? found.error : EIO, found.path);
            return nullptr;
        case Resolved::Kind::failed:
            note_error(found.error, choice_.image);
            return nullptr;
    }
    const FileIdentity identity = identity_of(*disk, found);
    return std::make_unique<File>(*this, std::move(disk), std::move(found), identity,
                                  access == Access::read_write);
}

// An identity of its own for a file inside the image, which no file of the host can have: the top
// bit of the device number set, and the file number made from where its entry lies.
FileIdentity ImageDriverFiles::identity_of(const Disk& disk, const Resolved& found) {
    FileIdentity identity;
    identity.device = disk.identity.device | (uint64_t{1} << 63);
    uint64_t hash = 0xcbf29ce484222325u;
    for (const uint64_t value : {disk.identity.device, disk.identity.inode, found.part_offset,
                                 found.entry.place, uint64_t{found.entry.first_cluster}}) {
        hash = mixed(hash, value);
    }
    identity.inode = hash | 1;
    identity.length = found.entry.size;
    identity.permissions = disk.identity.permissions;
    return identity;
}

std::string ImageDriverFiles::held_text() const {
    return "is held open by another program, as an emulator holds the disks it runs on (it "
           "keeps a lock on it): stop the emulator, or eject the disk from it, and run this "
           "program again. Nothing was written.";
}

bool ImageDriverFiles::choose_part(std::string& problem) {
    const std::vector<DiskPart>& parts = layout_.parts;
    const std::string& image = choice_.image;
    std::optional<DosPath> operand;
    if (choice_.driver) {
        operand = parse_dos_path(*choice_.driver);
    }
    const char letter = operand ? operand->letter : 0;
    auto index_where = [&](auto&& test) -> std::optional<size_t> {
        for (size_t i = 0; i < parts.size(); ++i) {
            if (test(parts[i])) {
                return i;
            }
        }
        return std::nullopt;
    };
    if (choice_.partition) {
        const int number = *choice_.partition;
        const std::optional<size_t> at =
            index_where([&](const DiskPart& part) { return part.number == number; });
        if (!layout_.partitioned) {
            problem = image +
                      " has no partition table: it is one volume, so --partition does "
                      "not go with it";
            return false;
        }
        if (!at) {
            problem = image + " has no partition " + std::to_string(number) +
                      "; its partitions are " + parts_list(layout_);
            return false;
        }
        if (!parts[*at].fat_type()) {
            problem = image + ": " + parts[*at].described() + " is not a FAT partition";
            return false;
        }
        if (letter != 0 && parts[*at].letter != letter) {
            problem = image + ": --partition " + std::to_string(number) + " is " +
                      (parts[*at].letter != 0 ? std::string(1, parts[*at].letter) + ":"
                                              : std::string("a partition with no drive letter")) +
                      ", but the driver's path names " + letter + ":";
            return false;
        }
        default_part_ = *at;
        return true;
    }
    if (letter != 0) {
        const std::optional<size_t> at =
            index_where([&](const DiskPart& part) { return part.letter == letter; });
        if (!at) {
            problem = image + " has no drive " + letter + ":" +
                      (layout_.partitioned ? "; its partitions are " + parts_list(layout_)
                                           : std::string(" (it is one volume, drive A:)"));
            return false;
        }
        default_part_ = *at;
        return true;
    }
    if (!layout_.partitioned) {
        default_part_ = 0;
        return true;
    }
    std::vector<size_t> fat;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (parts[i].fat_type()) {
            fat.push_back(i);
        }
    }
    if (fat.empty()) {
        problem = image + " holds no FAT partition; its partitions are " + parts_list(layout_);
        return false;
    }
    if (fat.size() == 1) {
        default_part_ = fat.front();
        return true;
    }
    for (const size_t i : fat) {
        if (!parts[i].logical) {
            default_part_ = i;
            return true;
        }
    }
    problem = image + " holds " + std::to_string(fat.size()) +
              " FAT partitions, none of them primary: choose one with --partition N or a drive "
              "letter in the driver's path; its partitions are " +
              parts_list(layout_);
    return false;
}

bool ImageDriverFiles::recover(Disk& disk, std::string& problem, std::vector<std::string>& notes) {
    const std::string& image = choice_.image;
    const FoundJournal found = find_journal(host_, image);
    if (found.kind == FoundJournal::Kind::none) {
        return true;
    }
    if (found.kind == FoundJournal::Kind::unreadable) {
        problem = "The journal " + found.path + " of a save in " + image +
                  " cannot be read: " + std::strerror(found.error) +
                  ". It was left as it is; nothing was written.";
        return false;
    }
    if (found.kind == FoundJournal::Kind::not_ours) {
        problem = found.path + " stands where this program keeps the journal of a save in " +
                  image +
                  ", and is none of its journals: move it away and run again. Nothing was "
                  "written.";
        return false;
    }
    // A journal is another run's work in progress until its lock can be had.
    std::unique_ptr<DriverFile> lock;
    if (host_.locks()) {
        lock = host_.open_to_lock(image);
        if (!lock || !lock->lock()) {
            const int error = lock ? lock->error() : host_.last_error();
            problem = error == EWOULDBLOCK
                          ? image +
                                " is being changed by another run of this program; nothing "
                                "was written. Try again when it has finished."
                          : image + " cannot be locked: " + std::strerror(error) +
                                ". Nothing was written.";
            return false;
        }
    }
    // Where no lock keeps runs apart, only the journal's writer tells whether it still works.
    if (!writer_ended(found, host_)) {
        problem = image +
                  " is being changed by another run of this program; nothing was "
                  "written. Try again when it has finished.";
        return false;
    }
    const std::string said =
        "A run of this program that was cut short while it saved the driver "
        "in " +
        image;
    if (found.kind == FoundJournal::Kind::unfinished) {
        if (const int error = remove_journal(host_, image)) {
            problem = said + " left its unfinished journal " + found.path +
                      ", which cannot be removed: " + std::strerror(error);
            return false;
        }
        notes.push_back(said + " had not yet written the image; its unfinished journal " +
                        found.path + " was removed.");
        return true;
    }
    DeviceAsFile target(*disk.device);
    const std::optional<TargetState> state = target_state(target, found.journal);
    if (!state) {
        problem = image + " cannot be read: " + std::strerror(target.error());
        return false;
    }
    if (*state == TargetState::other) {
        problem = said + " left its journal " + found.path +
                  ", but the bytes it covers were changed since by another program: the journal "
                  "was kept. Check the image (fsck.fat -n) and the driver, then remove the "
                  "journal. Nothing was written.";
        return false;
    }
    if (*state == TargetState::partly) {
        if (!roll_back_spans(target, found.journal)) {
            problem = said +
                      " left the driver partly written, and its old bytes could not be "
                      "put back: " +
                      std::strerror(target.error()) + ". The journal " + found.path +
                      " was kept for the next run.";
            return false;
        }
    }
    if (const int error = remove_journal(host_, image)) {
        problem = said + " left its journal " + found.path +
                  ", which cannot be removed: " + std::strerror(error);
        return false;
    }
    notes.push_back(*state == TargetState::partly
                        ? said +
                              " left the driver partly written; its old bytes were put back "
                              "from the journal " +
                              found.path + "."
                    : *state == TargetState::after
                        ? said + " had written it whole; its journal " + found.path +
                              " was removed."
                        : said + " had not yet written the driver; its journal " + found.path +
                              " was removed.");
    return true;
}

bool ImageDriverFiles::prepare(std::string& problem, std::vector<std::string>& notes) {
    const std::string& image = choice_.image;
    if (services_.holder && services_.holder(image) == ImageHold::held) {
        problem = image + " " + held_text();
        return false;
    }
    std::unique_ptr<DriverFile> file = host_.open_read_only(image);
    if (!file) {
        problem = image + " cannot be opened: " + reason_of(host_);
        return false;
    }
    FileIdentity identity;
    if (!file->identify(identity)) {
        problem = image + " cannot be read: " + std::strerror(file->error());
        return false;
    }
    const uint64_t size = identity.length;
    uint8_t first[sector] = {};
    uint8_t last[sector] = {};
    FileByteDevice whole(*file, size);
    const uint64_t edge = std::min<uint64_t>(size, sector);
    if (!whole.read_at(0, first, edge) || !whole.read_at(size - edge, last, edge)) {
        problem = image + " cannot be read: " + std::strerror(whole.error());
        return false;
    }
    file.reset();
    container_ = identify_container(first, last, size);
    if (container_.kind == Container::Kind::unsupported) {
        problem = image + " is " + container_.name +
                  ", which this program does not read; it reads a raw disk image, a fixed VHD, "
                  "qcow2 and a dynamic VHD. qemu-img convert -O raw makes a raw copy of it.";
        return false;
    }
    const bool journal_there = find_journal(host_, image).kind != FoundJournal::Kind::none;
    if (container_.kind == Container::Kind::library) {
        const std::string raw = image + ".img";
        if (!services_.open_container) {
            problem = image + " is " + container_.name +
                      ", which this program reads only through libnbd, and this build of it has "
                      "none. Make a raw copy with qemu-img convert -f " +
                      container_.format + " -O raw " + image + " " + raw +
                      ", run this program with --image " + raw +
                      ", then convert it back with qemu-img convert -f raw -O " +
                      container_.format + " " + raw + " " + image + ".";
            return false;
        }
        std::string opened;
        library_device_ = services_.open_container(image, container_.format,
                                                   choice_.writing || journal_there, opened);
        if (!library_device_) {
            problem = image + " (" + container_.name + ") cannot be opened: " + opened;
            return false;
        }
    }
    int error = 0;
    std::unique_ptr<Disk> disk = open_disk(Access::read_only, problem, error);
    if (!disk) {
        return false;
    }
    layout_ = disk->layout;
    if (!choose_part(problem)) {
        return false;
    }
    if (journal_there) {
        disk.reset();
        disk = open_disk(Access::read_write, problem, error);
        if (!disk || !recover(*disk, problem, notes)) {
            return false;
        }
    }
    // A damaged driver or folder on the operand's path is told as such now, with what failed,
    // rather than as a file that cannot be opened.
    if (choice_.driver) {
        for (const std::string& name : {*choice_.driver, *choice_.driver + ".COM"}) {
            const Resolved found = resolve(*disk, name);
            if (found.kind == Resolved::Kind::damaged) {
                problem = damage_;
                return false;
            }
            if (found.kind != Resolved::Kind::missing) {
                break;
            }
        }
    }
    return true;
}

std::optional<std::string> ImageDriverFiles::find(const std::string& name) {
    std::string problem;
    int error = 0;
    std::unique_ptr<Disk> disk = open_disk(Access::read_only, problem, error);
    if (!disk) {
        note_error(error, choice_.image);
        return std::nullopt;
    }
    const Resolved found = resolve(*disk, name);
    switch (found.kind) {
        case Resolved::Kind::file:
            drivers_.insert(found.path);
            return found.path;
        case Resolved::Kind::folder:
            note_not_regular(found.path, "a folder");
            break;
        case Resolved::Kind::missing:
            note_error(ENOENT, found.path);
            break;
        case Resolved::Kind::not_folder:
            note_error(ENOTDIR, found.path);
            break;
        case Resolved::Kind::damaged:
            note_error(found.error != 0 ? found.error : EIO, found.path);
            break;
        case Resolved::Kind::failed:
            note_error(found.error, choice_.image);
            break;
    }
    return std::nullopt;
}

std::unique_ptr<DriverFile> ImageDriverFiles::open_read_write(const std::string& path) {
    if (!inside(path)) {
        std::unique_ptr<DriverFile> file = host_.open_read_write(outside_name(path));
        if (!file) {
            note_error(host_.last_error(), host_.last_error_path());
        }
        return file;
    }
    return open_inside(path, Access::read_write);
}

std::unique_ptr<DriverFile> ImageDriverFiles::open_read_only(const std::string& path) {
    if (!inside(path)) {
        std::unique_ptr<DriverFile> file = host_.open_read_only(outside_name(path));
        if (!file) {
            note_error(host_.last_error(), host_.last_error_path());
        }
        return file;
    }
    return open_inside(path, Access::read_only);
}

std::unique_ptr<DriverFile> ImageDriverFiles::open_to_lock(const std::string& path) {
    if (!inside(path)) {
        note_error(ENOENT, path);
        return nullptr;
    }
    return open_inside(path, Access::lock);
}

NameStatus ImageDriverFiles::look_at(const std::string& name) {
    if (!inside(name)) {
        // The name the file would have beside the image, there or not: what the run then says
        // of a backup names the file the user will find.
        const std::string outside = outside_name(name);
        NameStatus status = host_.look_at(outside);
        if (status.path.empty()) {
            status.path = outside;
        }
        return status;
    }
    return look_at_exactly(name);
}

NameStatus ImageDriverFiles::look_at_exactly(const std::string& name) {
    NameStatus status;
    if (!inside(name)) {
        return host_.look_at_exactly(outside_name(name));
    }
    std::string problem;
    int error = 0;
    std::unique_ptr<Disk> disk = open_disk(Access::read_only, problem, error);
    if (!disk) {
        status.path = name;
        status.kind = NameKind::other;
        status.error = error;
        return status;
    }
    const Resolved found = resolve(*disk, name);
    if (found.kind == Resolved::Kind::missing || found.kind == Resolved::Kind::not_folder) {
        return status;
    }
    status.path = found.path;
    if (found.kind == Resolved::Kind::damaged || found.kind == Resolved::Kind::failed) {
        status.kind = NameKind::other;
        status.error = found.error != 0 ? found.error : EIO;
        return status;
    }
    status.kind = found.kind == Resolved::Kind::file ? NameKind::regular : NameKind::folder;
    status.identity = identity_of(*disk, found);
    return status;
}

std::unique_ptr<DriverFile> ImageDriverFiles::create_new(const std::string& path,
                                                         uint32_t permissions) {
    std::unique_ptr<DriverFile> file = host_.create_new(outside_name(path), permissions);
    if (!file) {
        note_error(host_.last_error(), host_.last_error_path());
    }
    return file;
}

bool ImageDriverFiles::rename_over(const std::string& from, const std::string& to) {
    if (inside(from) || inside(to)) {
        note_error(EPERM, inside(to) ? to : from);
        return false;
    }
    if (!host_.rename_over(outside_name(from), outside_name(to))) {
        note_error(host_.last_error(), host_.last_error_path());
        return false;
    }
    return true;
}

bool ImageDriverFiles::remove(const std::string& path) {
    if (inside(path)) {
        note_error(EPERM, path);
        return false;
    }
    if (!host_.remove(outside_name(path))) {
        note_error(host_.last_error(), host_.last_error_path());
        return false;
    }
    return true;
}

bool ImageDriverFiles::flush_folder(const std::string& path) {
    if (!host_.flush_folder(outside_name(path))) {
        note_error(host_.last_error(), host_.last_error_path());
        return false;
    }
    return true;
}

std::vector<std::string> ImageDriverFiles::folder_names(const std::string& folder) {
    // The files beside the image that stand for files in `folder`, by the names they stand for.
    const std::string prefix = outside_name(folder + "x");
    const std::string start =
        prefix.substr(folder_of(prefix).size(), prefix.size() - folder_of(prefix).size() - 1);
    std::vector<std::string> names;
    for (const std::string& name : host_.folder_names(folder_of(choice_.image))) {
        if (name.size() > start.size() && name.compare(0, start.size(), start) == 0) {
            names.push_back(name.substr(start.size()));
        }
    }
    return names;
}

std::string ImageDriverFiles::outside_name(const std::string& path) const {
    const std::string& image = choice_.image;
    if (path.size() > image.size() && path.compare(0, image.size(), image) == 0 &&
        path[image.size()] == '.') {
        return path;  // a name beside the image already
    }
    std::string flat;
    size_t at = 0;
    // A drive letter counts only on a disk of several drives.
    if (path.size() >= 2 && path[1] == ':') {
        if (layout_.partitioned) {
            flat += path[0];
        }
        at = 2;
    }
    for (; at < path.size(); ++at) {
        const char c = path[at];
        if (c == '/' || c == '\\') {
            if (!flat.empty() && flat.back() != '.') {
                flat += '.';
            }
        } else {
            flat += c;
        }
    }
    return name_beside(image, "." + flat);
}

std::string ImageDriverFiles::place_note(const std::string& path) {
    if (inside(path)) {
        return {};
    }
    return " beside the disk image " + choice_.image +
           " (this program makes no new file inside a disk image)";
}

std::vector<FoundDriver> ImageDriverFiles::find_drivers(std::vector<std::string>& problems) {
    std::vector<FoundDriver> drivers;
    std::string problem;
    int error = 0;
    std::unique_ptr<Disk> disk = open_disk(Access::read_only, problem, error);
    if (!disk) {
        problems.push_back(problem);
        return drivers;
    }
    for (const DiskPart& part : disk->layout.parts) {
        if ((choice_.partition && part.number != *choice_.partition) ||
            (part.number != 0 && !part.fat_type())) {
            continue;
        }
        const std::string where =
            part.number == 0 ? choice_.image : choice_.image + ", " + part.described();
        uint8_t boot[sector];
        if (!disk->device->read_at(part.offset, boot, sector)) {
            problems.push_back(where + " cannot be read: " + std::strerror(disk->device->error()));
            continue;
        }
        FatGeometry geometry;
        if (!read_boot_sector(boot, part.length, geometry, problem)) {
            problems.push_back(where + ": its volume does not make sense: " + problem +
                               check_advice);
            continue;
        }
        FatVolume volume(*disk->device, part.offset, geometry);
        // Depth first, each folder once.
        struct Pending {
            uint32_t cluster;
            std::vector<std::string> parts;
        };
        std::vector<Pending> folders{{0, {}}};
        std::set<uint32_t> seen;
        while (!folders.empty()) {
            const Pending folder = std::move(folders.back());
            folders.pop_back();
            std::vector<Pending> inner;
            std::vector<uint32_t> clusters;
            const bool read = volume.read_folder(
                folder.cluster,
                [&](const FolderEntry& entry) {
                    std::vector<std::string> parts = folder.parts;
                    parts.push_back(entry.name);
                    if (entry.is_folder()) {
                        if (volume.valid_cluster(entry.first_cluster) &&
                            parts.size() <= deepest_folder &&
                            seen.insert(entry.first_cluster).second) {
                            inner.push_back({entry.first_cluster, parts});
                        }
                        return true;
                    }
                    uint8_t header[6];
                    if (entry.size < sizeof header || !volume.valid_cluster(entry.first_cluster) ||
                        !disk->device->read_at(volume.cluster_place(entry.first_cluster), header,
                                               sizeof header)) {
                        return true;
                    }
                    const uint16_t signature = static_cast<uint16_t>(header[4] | (header[5] << 8));
                    if (signature == 0x4032 || signature == 0x6160) {
                        drivers.push_back({path_as_dos_shows(part.letter, parts), entry.size,
                                           signature, part.letter == 0 ? part.number : 0});
                    }
                    return true;
                },
                clusters, problem);
            if (!read) {
                const std::string shown = folder.parts.empty()
                                              ? path_as_dos_shows(part.letter, {}) + "\\"
                                              : path_as_dos_shows(part.letter, folder.parts);
                problems.push_back(
                    where + ": the folder " + shown + " " +
                    (problem.empty()
                         ? "cannot be read: " + std::string(std::strerror(disk->device->error()))
                         : problem + check_advice));
            }
            // In the folder's own order: the last pushed is taken first.
            folders.insert(folders.end(), inner.rbegin(), inner.rend());
        }
    }
    return drivers;
}

}  // namespace kormix
