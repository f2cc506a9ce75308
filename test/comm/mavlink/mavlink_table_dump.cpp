// Prints the generated dialect's tables as JSON: per message id, name, CRC_EXTRA, minimum
// and maximum length and the fields in wire order. Read by the cross-check script.
#include <mavlink.h>

#include <cstdio>

int main()
{
    static const char* const types[] = {"char", "uint8_t", "int8_t", "uint16_t", "int16_t", "uint32_t",
                                        "int32_t", "uint64_t", "int64_t", "float", "double"};
    unsigned count = 0;
    const mavlink_message_info_t* table = mavlink_message_info_table(&count);
    std::printf("[\n");
    for (unsigned i = 0; i < count; ++i) {
        const mavlink_msg_entry_t* e = mavlink_get_msg_entry(table[i].msgid);
        if (!e)
            return 1;
        std::printf(" {\"id\": %u, \"name\": \"%s\", \"crc_extra\": %u, \"min_length\": %u, \"length\": %u, \"fields\": [",
                    unsigned(table[i].msgid), table[i].name, unsigned(e->crc_extra), unsigned(e->min_msg_len),
                    unsigned(e->max_msg_len));
        for (unsigned f = 0; f < table[i].num_fields; ++f) {
            const mavlink_field_info_t& fi = table[i].fields[f];
            std::printf("%s{\"name\": \"%s\", \"type\": \"%s\", \"array_length\": %u, \"offset\": %u}", f ? ", " : "",
                        fi.name, types[fi.type], fi.array_length, fi.wire_offset);
        }
        std::printf("]}%s\n", i + 1 < count ? "," : "");
    }
    std::printf("]\n");
    return 0;
}
