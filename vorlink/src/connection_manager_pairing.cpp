// The paired remotes and their file (with ".temp" and ".backup" companions).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "connection_manager.h"
#include "utility/json_members.h"
#include "utility/json_utils.h"
#include "utility/log.h"

using json_members::text_of;
using json_members::uint_of;

namespace {


// Writes `content` to `path` (created 0600, truncated) and flushes it to the disk.
bool write_durably(const std::string& path, const std::string& content, std::string& error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    // The mode given to open applies only when the file is created and is narrowed by the umask,
    // so a file that already existed gets its permissions set here.
    fchmod(fd, 0600);
    std::size_t done = 0;
    // write may take only part of the data, so the loop goes on from the byte count reached so
    // far. A call interrupted by a signal is repeated.
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A result of 0 also ends the write, since repeating it could loop forever. errno is read
        // before close, which may change it.
        if (n <= 0) {
            error = std::strerror(errno);
            ::close(fd);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    // Only a successful fsync counts as written: write alone can leave the data in the page cache,
    // where a power loss would take it.
    const bool synced = ::fsync(fd) == 0;
    if (!synced)
        error = std::strerror(errno);
    ::close(fd);
    return synced;
}

// A rename lasts through a power loss only once the directory holding the entry is flushed too.
// This is best effort: a directory that can't be opened is passed over. A bare file name has an
// empty parent path and means the current directory.
void sync_directory_of(const std::string& path) {
    std::string dir = std::filesystem::path(path).parent_path().string();
    if (dir.empty())
        dir = ".";
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Reads the whole source into memory before the target is opened, so an unreadable source leaves
// the target as it was.
bool copy_durably(const std::string& from, const std::string& to, std::string& error) {
    std::ifstream in(from, std::ios::binary);
    if (!in) {
        error = std::strerror(errno);
        return false;
    }
    std::stringstream s;
    s << in.rdbuf();
    return write_durably(to, s.str(), error);
}

} // namespace

// --- file ----------------------------------------------------------------------

void ConnectionManager::remove_driver_ids(Json::Value& config) const {
    if (!config.isMember(json_drivers)) {
        VL_WARN("Couldn't find drivers section in config: {}", json_to_string_obf(config, false));
        return;
    }
    for (auto& element : config[json_drivers]) {
        // removeMember works on objects only, so other kinds of entries are passed over.
        if (!element.isObject())
            continue;
        element.removeMember(json_driver_local_id);
        element.removeMember(json_driver_remote_id);
    }
}

// The caller holds _paired_map_mutex. Driver ids are stripped from copies, so the records in
// memory keep theirs while the file has none. The map key isn't written: loading takes it from the
// record's own machine name.
void ConnectionManager::save_pairing_info() {
    Json::Value list;
    for (const auto& [name, record] : _paired_remote_configs) {
        Json::Value copy = record;
        remove_driver_ids(copy);
        list.append(copy);
    }
    // With no paired remotes the list is still a null value and becomes the text "null", not an
    // empty string. Removing the last remote is therefore saved like any other change, and loading
    // that text gives no records.
    const std::string text = list.toStyledString();
    if (text.empty()) {
        VL_ERROR("Pairing info would be empty. Aborting save.");
        return;
    }
    const std::string envelope = aes_encrypt(text);
    // An unchanged list writes nothing, and leaves the files as they are.
    if (envelope == _current_pairing_info)
        return;
    const std::string temp = _configuration_file + ".temp";
    const std::string backup = _configuration_file + ".backup";
    std::string error;
    // The new list goes to the temp file in full first, and the regular file stays untouched until
    // the rename below replaces it in one step.
    if (!write_durably(temp, envelope, error)) {
        VL_ERROR("Error writing to file: {}", temp);
        return;
    }
    // Set only once the temp file is on the disk: after a failed write the old value stays, so the
    // next save doesn't take the list for unchanged and tries again.
    _current_pairing_info = envelope;
    VL_INFO("Pairing file saved");
    if (!copy_durably(temp, backup, error))
        VL_ERROR("Could not copy {} to {}: {}", temp, backup, error);
    // If the rename fails, the temp file stays behind with the newest list, and the next load
    // looks there first.
    if (std::rename(temp.c_str(), _configuration_file.c_str()) != 0)
        VL_ERROR("Could not rename {} to {}: {}", temp, _configuration_file, std::strerror(errno));
    sync_directory_of(_configuration_file);
}

// Takes _paired_map_mutex itself. The map and _current_pairing_info change only after reading,
// decrypting and parsing have all worked, so a failed attempt leaves nothing behind and the caller
// can try another file. Records are added to the map or replace those of the same name; others
// stay.
bool ConnectionManager::load_pairing_info(const std::string& file_name, std::string& error_string) {
    std::lock_guard lock(_paired_map_mutex);
    std::ifstream in(file_name, std::ios::binary);
    if (!in) {
        error_string = "Error reading file";
        return false;
    }
    std::stringstream s;
    s << in.rdbuf();
    const std::string content = s.str();
    if (content.empty()) {
        error_string = "Empty configuration file";
        return false;
    }
    const std::string text = aes_decrypt(content);
    if (text.empty()) {
        error_string = "Failed to decrypt file";
        return false;
    }
    Json::Value parsed;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &parsed, &errors)) {
        error_string = "Failed to parse file";
        return false;
    }
    VL_INFO("Reading configuration file: {}", file_name);
    // Keeps the encrypted text exactly as read, so that the next save can compare its own result
    // with what the file holds.
    _current_pairing_info = content;
    // The list may be an array or an object whose values are the records. Anything else, such as
    // the null of an empty list, loads as no records and still counts as success.
    if (parsed.isArray() || parsed.isObject()) {
        for (const auto& element : parsed) {
            if (element.isObject() && element.isMember(json_machine_name)) {
                Json::Value copy = element;
                process_machine_section(copy);
            }
        }
    }
    return true;
}

// The machine name is the key, so when two sections have the same name the later one wins.
void ConnectionManager::process_machine_section(Json::Value& config) {
    remove_driver_ids(config);
    _paired_remote_configs[config[json_machine_name].asString()] = config;
    VL_INFO("Read pairing config: {}", json_to_string_obf(config, false));
}

// Tries the temp file first, because one left behind holds a list newer than the regular file
// whose rename didn't happen. The regular file comes next and the backup last. Whichever is used
// ends up as the regular file.
bool ConnectionManager::load_pairing_info() {
    const std::string temp = _configuration_file + ".temp";
    const std::string backup = _configuration_file + ".backup";
    std::string error;
    if (load_pairing_info(temp, error)) {
        if (std::rename(temp.c_str(), _configuration_file.c_str()) != 0)
            VL_ERROR("Could not rename {} to {}: {}", temp, _configuration_file, std::strerror(errno));
    } else if (load_pairing_info(_configuration_file, error)) {
    } else if (load_pairing_info(backup, error)) {
        std::string copy_error;
        if (!copy_durably(backup, _configuration_file, copy_error))
            VL_ERROR("Could not copy backup pairing file from {} to {}: {}", backup, _configuration_file, copy_error);
        else
            VL_WARN("Used backup pairing file as regular couldn't be loaded");
    } else {
        VL_ERROR("{}: {}", _configuration_file, error);
        return false;
    }
    std::lock_guard lock(_paired_map_mutex);
    // Loading stripped the driver ids, so a file that contained them differs from the text built
    // here and is written again without them.
    save_pairing_info();
    return true;
}

// Decodes the last text loaded or written, not the map, so driver ids and changes whose save
// failed don't appear. The result is null when there is no such text or it can't be parsed.
Json::Value ConnectionManager::get_current_pairing_info() {
    std::lock_guard lock(_paired_map_mutex);
    Json::Value v;
    if (_current_pairing_info.empty())
        return v;
    const std::string text = aes_decrypt(_current_pairing_info);
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &v, &errors))
        return Json::Value();
    return v;
}

// All three files have to go, since loading falls back from one to the next and would bring the
// list back from any that remained. A file that doesn't exist is no error.
void ConnectionManager::reset_pairing_info() {
    for (const std::string& f : {_configuration_file + ".backup", _configuration_file + ".temp", _configuration_file})
        std::remove(f.c_str());
}

// --- records -------------------------------------------------------------------

bool ConnectionManager::drivers_match(const Json::Value& da, const Json::Value& db) {
    // Equal local ids are enough, even if the type or addresses differ. Otherwise type, local IP
    // and remote IP must all agree: entries with ids 1 and 2 still match when these three are the
    // same.
    if (uint_of(da[json_driver_local_id]) == uint_of(db[json_driver_local_id]))
        return true;
    return text_of(da[json_driver_type]) == text_of(db[json_driver_type]) &&
           text_of(da[json_local_ip]) == text_of(db[json_local_ip]) &&
           text_of(da[json_remote_ip]) == text_of(db[json_remote_ip]);
}

// Copies from the first argument into the second, replacing whole members rather than merging
// nested ones. The pairing and local sections of b stay as they are, and so do members that a
// doesn't have.
void ConnectionManager::merge_sections_from_a_into_b(const Json::Value& a, Json::Value& b) {
    if (!a.isObject())
        return;
    if (!b.isObject())
        b = Json::Value(Json::objectValue);
    for (const auto& name : a.getMemberNames())
        if (name != json_section_pairing && name != json_section_local)
            b[name] = a[name];
}

// Unlike merge_sections_from_a_into_b, this also copies the pairing and local sections.
void ConnectionManager::copy_contents(const Json::Value& from, Json::Value& to) {
    if (!from.isObject())
        return;
    if (!to.isObject())
        to = Json::Value(Json::objectValue);
    for (const auto& name : from.getMemberNames())
        to[name] = from[name];
}

// Here the first argument is the target. Top-level members of b replace those of a, while drivers
// are merged one by one. If a has driver 1 and b has drivers 1 and 2, matched by id alone, driver
// 1 is updated and driver 2 is appended only with add_missing_drivers.
void ConnectionManager::merge_configurations(Json::Value& a, const Json::Value& b, bool add_missing_drivers) {
    if (!b.isObject())
        return;
    if (!a.isObject())
        a = Json::Value(Json::objectValue);
    for (const auto& name : b.getMemberNames())
        if (name != json_drivers)
            a[name] = b[name];
    const Json::Value& incoming = b[json_drivers];
    // Without a driver array in b, the drivers of a are kept; the other members have already been
    // copied by now.
    if (!incoming.isArray())
        return;
    if (!a[json_drivers].isArray())
        a[json_drivers] = Json::Value(Json::arrayValue);
    Json::Value& existing = a[json_drivers];
    for (const auto& db : incoming) {
        if (!db.isObject())
            continue;
        // The first match is taken. Entries appended earlier in this loop are searched too, so two
        // incoming drivers that match each other end up as one.
        Json::Value* found = nullptr;
        for (auto& da : existing)
            if (da.isObject() && drivers_match(da, db)) {
                found = &da;
                break;
            }
        if (found) {
            merge_sections_from_a_into_b(db, *found);
        } else if (add_missing_drivers) {
            // A new driver goes through the same merge as a known one, so its pairing and local
            // sections are left out as well.
            Json::Value fresh(Json::objectValue);
            merge_sections_from_a_into_b(db, fresh);
            existing.append(fresh);
        }
    }
}

// Pairing again builds the record anew from val instead of merging into the old one; of the old
// record only an enabled autoconnect flag survives.
void ConnectionManager::add_paired(const Json::Value& val) {
    const std::string name = val[json_machine_name].asString();
    {
        std::lock_guard lock(_paired_map_mutex);
        bool auto_connect = false;
        auto it = _paired_remote_configs.find(name);
        if (it != _paired_remote_configs.end()) {
            auto_connect = it->second[json_auto_connect].isBool() && it->second[json_auto_connect].asBool();
            _paired_remote_configs.erase(it);
        }
        Json::Value record;
        merge_configurations(record, val, true);
        // These two members belong to the message that carried the settings, not to the stored
        // record.
        record.removeMember(json_request);
        record.removeMember(json_response);
        if (auto_connect)
            record[json_auto_connect] = true;
        _paired_remote_configs[name] = record;
        save_pairing_info();
    }
    // Called after the block has released _paired_map_mutex, because set_last_connected takes it
    // again. It finds the name only because the record was stored first.
    set_last_connected(name);
    trigger_paired_list_changed();
}

// Merges into the existing record and never creates one: for a name that isn't paired, nothing is
// saved and no callback runs.
void ConnectionManager::update_paired(const std::string& name, const Json::Value& val, bool add_missing_drivers) {
    {
        std::lock_guard lock(_paired_map_mutex);
        auto it = _paired_remote_configs.find(name);
        if (it == _paired_remote_configs.end())
            return;
        Json::Value copy = it->second;
        merge_configurations(copy, val, add_missing_drivers);
        copy.removeMember(json_request);
        copy.removeMember(json_response);
        it->second = copy;
        save_pairing_info();
    }
    // The callback runs without the lock, so it can call the queries here that take it.
    trigger_paired_list_changed();
}

void ConnectionManager::remove_paired(const std::string& name) {
    {
        std::lock_guard lock(_paired_map_mutex);
        if (!_paired_remote_configs.erase(name))
            return;
        save_pairing_info();
    }
    trigger_paired_list_changed();
}

bool ConnectionManager::is_paired_to(const std::string& name) const {
    std::lock_guard lock(_paired_map_mutex);
    return _paired_remote_configs.count(name) != 0;
}

std::vector<std::string> ConnectionManager::get_paired_list() const {
    std::lock_guard lock(_paired_map_mutex);
    std::vector<std::string> names;
    for (const auto& [name, record] : _paired_remote_configs)
        names.push_back(name);
    return names;
}

bool ConnectionManager::is_autoconnect_enabled_for(const std::string& name) const {
    std::lock_guard lock(_paired_map_mutex);
    auto it = _paired_remote_configs.find(name);
    return it != _paired_remote_configs.end() && it->second[json_auto_connect].isBool() &&
           it->second[json_auto_connect].asBool();
}

// Returns true only if the stored flag changed; false means either an unknown name or a flag that
// already had this value. A record without the flag isn't a bool yet, so setting it to false
// stores false and returns true.
bool ConnectionManager::set_paired_autoconnect(const std::string& name, bool val) {
    {
        std::lock_guard lock(_paired_map_mutex);
        auto it = _paired_remote_configs.find(name);
        if (it == _paired_remote_configs.end())
            return false;
        const Json::Value& current = it->second[json_auto_connect];
        if (current.isBool() && current.asBool() == val)
            return false;
        VL_INFO("Set autoconnect for \"{}\" to {}", name, val);
        it->second[json_auto_connect] = val;
        save_pairing_info();
    }
    trigger_paired_list_changed();
    return true;
}

// Keeps the flag on at most one record: the old holder loses it before name gets it. If name
// already holds it, nothing is written.
void ConnectionManager::set_last_connected(const std::string& name) {
    std::lock_guard lock(_paired_map_mutex);
    auto it = _paired_remote_configs.find(name);
    if (it == _paired_remote_configs.end())
        return;
    for (auto& [other, record] : _paired_remote_configs) {
        if (record[json_last_connect].isBool() && record[json_last_connect].asBool()) {
            if (other == name)
                return;
            record.removeMember(json_last_connect);
            break;
        }
    }
    it->second[json_last_connect] = true;
    save_pairing_info();
}

std::string ConnectionManager::get_last_connected() const {
    std::lock_guard lock(_paired_map_mutex);
    for (const auto& [name, record] : _paired_remote_configs)
        if (record[json_last_connect].isBool() && record[json_last_connect].asBool())
            return name;
    // With no flagged record, the first name in map order stands in: for "A" and "B" that is "A".
    // With no records the result is empty.
    return _paired_remote_configs.empty() ? std::string() : _paired_remote_configs.begin()->first;
}

void ConnectionManager::set_paired_instance_ips(const std::string& name, const DriverId& driver_id,
                                                const std::string& local_ip, const std::string& remote_ip) {
    {
        std::lock_guard lock(_paired_map_mutex);
        auto it = _paired_remote_configs.find(name);
        if (it == _paired_remote_configs.end())
            return;
        bool changed = false;
        for (auto& element : it->second[json_drivers]) {
            if (!element.isObject() || uint_of(element[json_driver_local_id]) != driver_id)
                continue;
            // Only a real change of address leads to a save and a callback, so reporting the same
            // addresses again costs neither.
            if (text_of(element[json_local_ip]) != local_ip || text_of(element[json_remote_ip]) != remote_ip) {
                element[json_local_ip] = local_ip;
                element[json_remote_ip] = remote_ip;
                changed = true;
                break;
            }
        }
        if (!changed)
            return;
        save_pairing_info();
    }
    trigger_paired_list_changed();
}

// Returns false for text that doesn't parse or a remote that isn't paired. True means the remote
// was found, even if no driver id matched.
bool ConnectionManager::set_remote_connection_settings(const std::string& remote, const std::string& new_configuration) {
    Json::Value incoming;
    if (!string_to_json(new_configuration, &incoming))
        return false;
    VL_INFO("Set remote connection settings: {}", json_to_string_obf(incoming, false));
    std::lock_guard lock(_paired_map_mutex);
    auto it = _paired_remote_configs.find(remote);
    if (it == _paired_remote_configs.end())
        return false;
    // Accepts an object with a drivers member or the bare list of drivers.
    const Json::Value& drivers = incoming.isObject() ? incoming[json_drivers] : incoming;
    for (auto& r : it->second[json_drivers]) {
        if (!r.isObject() || !r.isMember(json_driver_local_id))
            continue;
        // Both entries must have a local id, so two entries without one aren't taken for the same
        // driver. Drivers that the remote doesn't have are ignored, not added.
        for (const auto& n : drivers)
            if (n.isObject() && n.isMember(json_driver_local_id) &&
                uint_of(n[json_driver_local_id]) == uint_of(r[json_driver_local_id]))
                copy_contents(n, r);
    }
    save_pairing_info();
    return true;
}

Json::Value ConnectionManager::get_paired_record(const std::string& name) const {
    std::lock_guard lock(_paired_map_mutex);
    auto it = _paired_remote_configs.find(name);
    return it == _paired_remote_configs.end() ? Json::Value() : it->second;
}

Json::Value ConnectionManager::get_paired_remote_connection_info(const std::string& name) const {
    auto info = find_paired_remote_connection_info(name);
    if (!info)
        throw std::out_of_range("not paired: " + name);
    return std::move(*info);
}

// Returns a copy of the record, with gaps in its drivers filled from the local configuration's
// driver of the same local id. The stored record isn't changed, and no value means the name isn't
// paired.
std::optional<Json::Value> ConnectionManager::find_paired_remote_connection_info(const std::string& name) const {
    std::lock_guard lock(_paired_map_mutex);
    auto found = _paired_remote_configs.find(name);
    if (found == _paired_remote_configs.end())
        return std::nullopt;
    Json::Value copy = found->second;
    auto stored = _configuration.read();
    for (auto& d : copy[json_drivers]) {
        if (!d.isObject())
            continue;
        for (const auto& c : (*stored)[json_drivers]) {
            if (!c.isObject() || !c.isMember(json_driver_local_id) ||
                uint_of(c[json_driver_local_id]) != uint_of(d[json_driver_local_id]) || !d.isMember(json_driver_local_id))
                continue;
            for (const auto& member : c.getMemberNames()) {
                if (member == json_driver_local_id || member == json_driver_remote_id)
                    continue;
                // Nested sections of the local configuration are left out, except the local
                // section; plain values and arrays pass.
                if (c[member].isObject() && member != json_section_local)
                    continue;
                // The paired record wins: a member it already has keeps its value, and only absent
                // ones are filled in.
                if (!d.isMember(member))
                    d[member] = c[member];
            }
            break;
        }
    }
    return copy;
}
