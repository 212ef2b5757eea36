-- CYNOR terminal frames in Wireshark and tshark.
--
-- Decodes the request and reply frames of both terminal families: node-addressed frames (an
-- 8-bit node number) and GCU-addressed frames (a 16-bit unit address, in the short form and in
-- the long form of frames of 256 bytes and more). Registered for
--   * the captures `cynor --trace-pcap FILE` and the Python package's cynor.Capture write:
--     link type USER0 (147), each packet one traced piece behind a 4-byte pseudo-header
--     (direction 1 written / 2 read, the channel handle big-endian, the family 0 unknown /
--     1 node / 2 GCU);
--   * TCP on the ports set in the protocol preference "TCP ports" (`-o cynor.tcp_ports:4001`).
-- A reply read in several pieces is reassembled and decoded once, in the packet of its last
-- piece; the earlier packets show their piece.
--
-- Load it with `tshark -X lua_script:cynor.lua ...` or copy it into the personal Lua plugins
-- folder (Help > About Wireshark > Folders).

local cynor = Proto("cynor", "CYNOR terminal protocol")

-- ---- frame layout -----------------------------------------------------------------------------

local START_BYTE = 0x19
local END_BYTE = 0x03
local SEQUENCE = 1
local ADDRESS = 2
local FRAME_TYPE = 6
local LENGTH_CHECK = 7 -- requests; replies carry their status here
local STATUS = 7
local LENGTH = 8 -- requests: the short form's length, or 0, the mark of the long form
local REPLY_CHECK = 8
local REPLY_COUNT = 9 -- replies: the short form's data count, or 0, the mark of the long form
local HEADER_SIZE = 10 -- the bytes a frame's length can be told from (more for the long forms)
local TRAILER_SIZE = 3 -- CRC low, CRC high, end byte
local REQUEST_SHORT_EXTRA = 12 -- frame bytes beyond the length field's count
local REQUEST_LONG_EXTRA = 14
local REPLY_SHORT_EXTRA = 13
local REPLY_LONG_EXTRA = 15
local LONG_FORM_SIZE = 256 -- a GCU frame this long or longer takes the long form
local NODE_MAX_FRAME = 280 -- 13 bytes and at most 267 payload bytes

local NODE, GCU = 1, 2
local WRITTEN, READ = 1, 2

local TYPE_READ, TYPE_WRITE, TYPE_SET, TYPE_POLL, TYPE_RESTART, TYPE_DUMP =
    0x00, 0x01, 0x02, 0x10, 0x11, 0x14
local frame_types = {
    [TYPE_READ] = "read", [TYPE_WRITE] = "write", [TYPE_SET] = "set",
    [TYPE_POLL] = "poll", [TYPE_RESTART] = "restart", [TYPE_DUMP] = "dump",
}

-- The commands the library sends, by family (node names by frame type where they differ).
local node_commands = {
    [0x01] = { [TYPE_READ] = "clock get", [TYPE_WRITE] = "clock set" },
    [0x04] = "card add", [0x06] = "card delete", [0x07] = "card list clear",
    [0x08] = "log clear", [0x09] = "restart (command 9)",
    [0x0B] = { [TYPE_READ] = "memory read", [TYPE_WRITE] = "memory read request" },
    [0x0C] = "memory write", [0x0F] = "card memory read", [0x10] = "log read",
    [0x14] = "flash erase", [0x7E] = "echo (simulator)",
}
local gcu_commands = {
    [0x01] = "parameters read", [0x02] = "parameters write", [0x03] = "initialise",
    [0x04] = "information read", [0x05] = "users add", [0x06] = "user delete",
    [0x07] = "user query", [0x08] = "users clear", [0x09] = "table write",
    [0x0A] = "table read", [0x0D] = "EEPROM write", [0x0E] = "EEPROM read",
    [0x15] = "clock set", [0x16] = "clock get", [0x1E] = "card reader set",
    [0x1F] = "fingerprint users add", [0x20] = "fingerprint query",
    [0x22] = "fingerprint information", [0x23] = "master fingerprint",
    [0x24] = "fingerprint module command", [0x25] = "door open or SRAM write",
    [0x7E] = "echo (simulator)",
}
local gcu_sub_codes = {
    [0x23] = { [0x01] = "master fingerprint get", [0x02] = "master fingerprint set" },
    [0x25] = { [0x00] = "door open", [0x02] = "SRAM write" },
}
local dump_stores = { [0x01] = "legal cards", [0x02] = "file", [0x03] = "event log" }

local status_meanings = {
    [0] = "success",
    [1] = "failed with an error detail (library result 1001)",
    [2] = "failed (library result 1006)",
    [3] = "failed (library result 1007)",
    [4] = "failed (library result 1008)",
}

-- ---- fields and expert infos ------------------------------------------------------------------

local f = {
    direction = ProtoField.uint8("cynor.direction", "Direction", base.DEC,
        { [WRITTEN] = "written by the host", [READ] = "read from the terminal" }),
    handle = ProtoField.uint16("cynor.handle", "Channel handle"),
    family = ProtoField.uint8("cynor.family", "Family", base.DEC,
        { [0] = "unknown", [NODE] = "node-addressed", [GCU] = "GCU-addressed" }),
    start = ProtoField.uint8("cynor.start", "Start byte", base.HEX),
    sequence = ProtoField.uint8("cynor.sequence", "Sequence"),
    node = ProtoField.uint8("cynor.node", "Node"),
    unit = ProtoField.uint16("cynor.unit", "Unit address"),
    reserved = ProtoField.bytes("cynor.reserved", "Reserved"),
    frame_type = ProtoField.uint8("cynor.type", "Frame type", base.HEX, frame_types),
    length_check = ProtoField.uint8("cynor.length_check", "Length check", base.HEX),
    long_form = ProtoField.bool("cynor.long_form", "Long form"),
    length = ProtoField.uint16("cynor.length", "Length"),
    command = ProtoField.uint8("cynor.command", "Command", base.HEX),
    command_name = ProtoField.string("cynor.command.name", "Command name"),
    payload = ProtoField.bytes("cynor.payload", "Payload"),
    status = ProtoField.uint8("cynor.status", "Status"),
    status_meaning = ProtoField.string("cynor.status.meaning", "Status meaning"),
    count = ProtoField.uint16("cynor.count", "Data count"),
    error_detail = ProtoField.uint16("cynor.error_detail", "Error detail", base.DEC_HEX),
    data = ProtoField.bytes("cynor.data", "Data"),
    crc = ProtoField.uint16("cynor.crc", "CRC", base.HEX),
    crc_status = ProtoField.uint8("cynor.crc.status", "CRC status", base.DEC,
        { [0] = "bad", [1] = "good" }),
    crc_computed = ProtoField.uint16("cynor.crc.computed", "Computed CRC", base.HEX),
    end_byte = ProtoField.uint8("cynor.end", "End byte", base.HEX),
    request_in = ProtoField.framenum("cynor.request_in", "Request in frame", base.NONE,
        frametype.REQUEST),
    piece = ProtoField.bytes("cynor.piece", "Piece of a frame"),
    reassembled_in = ProtoField.framenum("cynor.reassembled_in", "Reassembled in frame"),
    pieces = ProtoField.uint8("cynor.pieces", "Pieces"),
    piece_frame = ProtoField.framenum("cynor.piece.frame", "Piece in frame"),
    stray = ProtoField.bytes("cynor.stray", "Stray bytes"),
}
local f_list = {}
for _, field in pairs(f) do f_list[#f_list + 1] = field end
cynor.fields = f_list

local e = {
    crc_bad = ProtoExpert.new("cynor.crc.bad", "Bad CRC", expert.group.CHECKSUM,
        expert.severity.ERROR),
    end_bad = ProtoExpert.new("cynor.end.bad", "The last byte is not the end byte 0x03",
        expert.group.MALFORMED, expert.severity.ERROR),
    length_bad = ProtoExpert.new("cynor.length.bad",
        "The length field does not match the bytes present", expert.group.MALFORMED,
        expert.severity.ERROR),
    check_bad = ProtoExpert.new("cynor.length_check.bad",
        "The length check byte does not match the length", expert.group.PROTOCOL,
        expert.severity.WARN),
    status_failed = ProtoExpert.new("cynor.status.failed", "The terminal answered a failure",
        expert.group.RESPONSE_CODE, expert.severity.NOTE),
    stray = ProtoExpert.new("cynor.stray.outside", "Bytes outside any frame",
        expert.group.MALFORMED, expert.severity.WARN),
}
cynor.experts = { e.crc_bad, e.end_bad, e.length_bad, e.check_bad, e.status_failed, e.stray }

cynor.prefs.tcp_ports = Pref.range("TCP ports", "",
    "TCP ports of terminals whose traffic is decoded as CYNOR frames", 65535)
cynor.prefs.polling_family = Pref.enum("Polling frames of unknown family", NODE,
    "Polling frames look alike in both families; the family assumed when a capture does not say",
    { { 1, "node-addressed", NODE }, { 2, "GCU-addressed", GCU } }, false)

-- ---- frames: their family, length and checksum -----------------------------------------------

-- CRC-16/ARC of bytes[first .. last) of a byte getter.
local function crc16(get, first, last)
    local crc = 0
    for i = first, last - 1 do
        crc = bit32.bxor(crc, get(i))
        for _ = 1, 8 do
            if bit32.band(crc, 1) == 1 then
                crc = bit32.bxor(bit32.rshift(crc, 1), 0xA001)
            else
                crc = bit32.rshift(crc, 1)
            end
        end
    end
    return crc
end

local function crc_matches(get, total)
    return crc16(get, 0, total - TRAILER_SIZE) ==
        get(total - TRAILER_SIZE) + get(total - TRAILER_SIZE + 1) * 256
end

local function family_of(frame_type, hint, high_address)
    if frame_type == TYPE_READ or frame_type == TYPE_WRITE or frame_type == TYPE_RESTART then
        return NODE
    elseif frame_type == TYPE_SET or frame_type == TYPE_DUMP then
        return GCU
    elseif hint == NODE or hint == GCU then
        return hint
    elseif high_address ~= 0 then
        return GCU -- a unit above 255
    end
    return cynor.prefs.polling_family
end

-- Whether a GCU frame's bytes at `at` hold a long-form length: its check byte matches and the
-- frame it gives is long enough for the long form.
local function long_form_at(get, check_at, at, extra)
    local low, high = get(at), get(at + 1)
    local check = bit32.band(bit32.bnot(bit32.bxor(low, high)), 0xFF)
    return get(check_at) == check and low + high * 256 + extra >= LONG_FORM_SIZE
end

-- The length of the frame that starts the bytes (`get`, `available` of them), or nil while the
-- bytes are too few to tell.
local function frame_length(get, available, request, family)
    if available < HEADER_SIZE then return nil end
    if request then
        if get(FRAME_TYPE) == TYPE_POLL then return REQUEST_SHORT_EXTRA + 1 end
        if family == GCU then
            if get(LENGTH) ~= 0 then return get(LENGTH) + REQUEST_SHORT_EXTRA end
            if available < HEADER_SIZE + 1 then return nil end
            if long_form_at(get, LENGTH_CHECK, LENGTH + 1, REQUEST_LONG_EXTRA) then
                return get(LENGTH + 1) + get(LENGTH + 2) * 256 + REQUEST_LONG_EXTRA
            end
            return REQUEST_SHORT_EXTRA
        end
        -- The node length byte keeps only the low 8 bits of the command byte and payload:
        -- the frame is the shorter length whose CRC matches.
        local shorter = (get(LENGTH) + 255) % 256 + REQUEST_SHORT_EXTRA + 1
        local longer = shorter + 256
        if available >= shorter and crc_matches(get, shorter) then return shorter end
        if longer <= NODE_MAX_FRAME and available > shorter then return longer end
        return shorter
    end
    if family == GCU and get(REPLY_COUNT) == 0 then
        if available < REPLY_SHORT_EXTRA then return nil end
        if not (crc_matches(get, REPLY_SHORT_EXTRA) and get(REPLY_SHORT_EXTRA - 1) == END_BYTE)
            and long_form_at(get, REPLY_CHECK, REPLY_COUNT + 1, REPLY_LONG_EXTRA) then
            return get(REPLY_COUNT + 1) + get(REPLY_COUNT + 2) * 256 + REPLY_LONG_EXTRA
        end
        return REPLY_SHORT_EXTRA
    end
    return get(REPLY_COUNT) + REPLY_SHORT_EXTRA
end

local function command_name(family, frame_type, command, payload)
    if frame_type == TYPE_RESTART then return "restart" end
    if frame_type == TYPE_POLL then
        local what = family == GCU and "events poll" or "log poll"
        return command == 0x01 and what or string.format("%s (command 0x%02X)", what, command)
    end
    if frame_type == TYPE_DUMP then
        if payload:len() >= 2 and payload(0, 1):uint() == 0x01 then
            return "dump start: " .. (dump_stores[payload(1, 1):uint()] or "unknown store")
        elseif payload:len() >= 1 and payload(0, 1):uint() == 0x02 then
            return "dump next block"
        elseif payload:len() >= 1 and payload(0, 1):uint() == 0x7E then
            return "dump echo (simulator)"
        end
        return "dump"
    end
    local name
    if family == GCU then
        local sub = gcu_sub_codes[command]
        if sub and payload:len() >= 1 then name = sub[payload(0, 1):uint()] end
        name = name or gcu_commands[command]
    else
        name = node_commands[command]
        if type(name) == "table" then name = name[frame_type] end
    end
    return name or "unknown command"
end

-- ---- one frame -------------------------------------------------------------------------------

-- Decodes one whole frame (tvb holds exactly its bytes); returns what a reply to it needs to
-- know, and the summary for the Info column.
local function dissect_frame(tvb, pinfo, tree, request, family, asked)
    local get = function(i) return tvb(i, 1):uint() end
    local total = tvb:len()
    local frame_type = get(FRAME_TYPE)
    local gcu = family == GCU
    local item = tree:add(cynor, tvb())
    item:add(f.start, tvb(0, 1))
    item:add(f.sequence, tvb(SEQUENCE, 1))
    if gcu then
        item:add_le(f.unit, tvb(ADDRESS, 2))
        item:add(f.reserved, tvb(ADDRESS + 2, 2))
    else
        item:add(f.node, tvb(ADDRESS, 1))
        item:add(f.reserved, tvb(ADDRESS + 1, 3))
    end
    item:add(f.frame_type, tvb(FRAME_TYPE, 1))
    local address = gcu and tvb(ADDRESS, 2):le_uint() or get(ADDRESS)
    local summary = string.format("%s %s%s seq=%d %s=%d", gcu and "gcu" or "node",
        frame_types[frame_type] or string.format("type=0x%02X", frame_type),
        request and "" or " reply", get(SEQUENCE), gcu and "unit" or "node", address)
    local long = false
    local data_at, data_length
    local answer = nil

    if request then
        local length_field
        if gcu and get(LENGTH) == 0 and total >= HEADER_SIZE + 1
            and long_form_at(get, LENGTH_CHECK, LENGTH + 1, REQUEST_LONG_EXTRA) then
            long = true
            length_field = tvb(LENGTH + 1, 2)
        else
            length_field = tvb(LENGTH, 1)
        end
        local length = long and length_field:le_uint() or length_field:uint()
        local check_value = long and bit32.bxor(get(LENGTH + 1), get(LENGTH + 2)) or length
        local check = item:add(f.length_check, tvb(LENGTH_CHECK, 1))
        if get(LENGTH_CHECK) ~= bit32.band(bit32.bnot(check_value), 0xFF) then
            check:add_proto_expert_info(e.check_bad)
        end
        item:add(f.long_form, long)
        local length_item = long and item:add_le(f.length, length_field)
            or item:add(f.length, length_field)
        local extra = long and REQUEST_LONG_EXTRA or REQUEST_SHORT_EXTRA
        local expected = length + extra
        if not gcu then expected = (length + 255) % 256 + extra + 1 end
        if expected % 256 ~= total % 256 or (gcu and expected ~= total) then
            length_item:add_proto_expert_info(e.length_bad,
                string.format("The length field gives a frame of %d bytes; %d are present",
                    expected, total))
        end
        data_at = long and LENGTH + 3 or LENGTH + 1
        local command, payload_at = nil, data_at
        if frame_type ~= TYPE_DUMP then
            command = get(data_at)
            payload_at = data_at + 1
        end
        local payload = tvb(payload_at, math.max(total - TRAILER_SIZE - payload_at, 0))
        local name = command_name(family, frame_type, command or 0, payload)
        if command then
            item:add(f.command, tvb(data_at, 1))
            summary = summary .. string.format(" cmd=0x%02X", command)
        end
        item:add(f.command_name, name)
        if payload:len() > 0 then item:add(f.payload, payload) end
        summary = summary .. " " .. name
        answer = { family = family, name = name, number = pinfo.number }
    else
        local status = get(STATUS)
        local meaning = status_meanings[status] or string.format("success (status %d)", status)
        local status_item = item:add(f.status, tvb(STATUS, 1))
        item:add(f.status_meaning, meaning)
        if status >= 1 and status <= 4 then
            status_item:add_proto_expert_info(e.status_failed, "The terminal answered " .. meaning)
        end
        item:add(f.length_check, tvb(REPLY_CHECK, 1))
        long = gcu and get(REPLY_COUNT) == 0 and total >= LONG_FORM_SIZE
        item:add(f.long_form, long)
        if long then
            item:add_le(f.count, tvb(REPLY_COUNT + 1, 2))
            data_at, data_length = REPLY_COUNT + 3, tvb(REPLY_COUNT + 1, 2):le_uint()
        else
            item:add(f.count, tvb(REPLY_COUNT, 1))
            data_at, data_length = REPLY_COUNT + 1, get(REPLY_COUNT)
        end
        data_length = math.min(data_length, math.max(total - TRAILER_SIZE - data_at, 0))
        if gcu and status == 1 and data_length >= 2 then
            item:add_le(f.error_detail, tvb(data_at, 2))
        end
        if data_length > 0 then item:add(f.data, tvb(data_at, data_length)) end
        summary = summary .. string.format(" status=%d (%s)", status, meaning)
        if asked then
            item:add(f.request_in, asked.number)
            item:append_text(", reply to " .. asked.name)
            summary = summary .. " to " .. asked.name
        end
    end

    local crc_at = total - TRAILER_SIZE
    local computed = crc16(get, 0, crc_at)
    local crc_item = item:add_le(f.crc, tvb(crc_at, 2))
    local good = computed == tvb(crc_at, 2):le_uint()
    item:add(f.crc_status, good and 1 or 0)
    if not good then
        item:add(f.crc_computed, computed)
        crc_item:add_proto_expert_info(e.crc_bad,
            string.format("Bad CRC: the frame's bytes give 0x%04X", computed))
        summary = summary .. " [bad CRC]"
    end
    local end_item = item:add(f.end_byte, tvb(total - 1, 1))
    if get(total - 1) ~= END_BYTE then end_item:add_proto_expert_info(e.end_bad) end
    item:append_text(": " .. summary)
    return answer, summary
end

-- ---- captures of traced pieces: reassembly per channel and direction ------------------------

local streams = {} -- "handle/direction" -> { bytes = ByteArray, pieces = { frame numbers } }
local results = {} -- frame number -> the items decoded from its piece (the first pass's)
local requests = {} -- channel -> what the last request on it was
local families = {} -- channel -> the family of its last request that names one

function cynor.init()
    streams, results, requests, families = {}, {}, {}, {}
end

-- The family of a request on a channel: its frame type's, else the capture's hint, else the
-- family of the channel's earlier requests (a channel leads to terminals of one family).
local function request_family(channel, frame_type, hint, high_address)
    if frame_type ~= TYPE_POLL then
        families[channel] = family_of(frame_type, hint, high_address)
        return families[channel]
    end
    if hint ~= NODE and hint ~= GCU then hint = families[channel] end
    return family_of(frame_type, hint, high_address)
end

-- Splits a stream's bytes into frames, junk and a pending piece; first pass only.
local function take_items(stream, number, piece_length, request, family)
    local items = {}
    local cursor = piece_length - stream.bytes:len() -- where the stream's bytes start in this piece
    while stream.bytes:len() > 0 do
        local bytes = stream.bytes
        local get = function(i) return bytes:get_index(i) end
        if get(0) ~= START_BYTE then
            local skip = 1
            while skip < bytes:len() and get(skip) ~= START_BYTE do skip = skip + 1 end
            items[#items + 1] = { kind = "junk", bytes = bytes:subset(0, skip), at = cursor }
            stream.bytes = skip < bytes:len() and bytes:subset(skip, bytes:len() - skip)
                or ByteArray.new()
            cursor = cursor + skip
        else
            local total = frame_length(get, bytes:len(), request, family)
            if total == nil or total > bytes:len() then
                items[#items + 1] = { kind = "piece", total = total, have = bytes:len() }
                break
            end
            local pieces = stream.pieces
            items[#items + 1] = { kind = "frame", bytes = bytes:subset(0, total), at = cursor,
                pieces = pieces }
            for _, earlier in ipairs(pieces) do
                if earlier ~= number then results[earlier].reassembled_in = number end
            end
            stream.bytes = total < bytes:len() and bytes:subset(total, bytes:len() - total)
                or ByteArray.new()
            stream.pieces = { number }
            cursor = cursor + total
        end
    end
    if stream.bytes:len() == 0 then stream.pieces = {} end
    return items
end

local function first_pass(tvb, pinfo, direction, handle, hint)
    local key = handle .. "/" .. direction
    if direction == WRITTEN then
        streams[handle .. "/" .. READ] = nil -- a new exchange: a reply left incomplete is dropped
    end
    local stream = streams[key] or { bytes = ByteArray.new(), pieces = {} }
    streams[key] = stream
    stream.bytes:append(tvb:bytes())
    stream.pieces[#stream.pieces + 1] = pinfo.number
    local asked = direction == READ and requests[handle] or nil
    local family = asked and asked.family or hint
    if direction == WRITTEN and tvb:len() > FRAME_TYPE then
        family = request_family(handle, tvb(FRAME_TYPE, 1):uint(), hint,
            tvb:len() > ADDRESS + 1 and tvb(ADDRESS + 1, 1):uint() or 0)
    elseif family ~= NODE and family ~= GCU then
        local get = function(i) return stream.bytes:get_index(i) end
        family = stream.bytes:len() > FRAME_TYPE and family_of(get(FRAME_TYPE), hint, get(3))
            or cynor.prefs.polling_family
    end
    return { items = take_items(stream, pinfo.number, tvb:len(), direction == WRITTEN, family),
        family = family, asked = asked }
end

local function show_items(tvb, pinfo, tree, result, direction, handle)
    local summaries = {}
    for _, item in ipairs(result.items) do
        if item.kind == "junk" then
            local range = item.at >= 0 and tvb(item.at, item.bytes:len()) or tvb()
            tree:add(f.stray, range):add_proto_expert_info(e.stray)
            summaries[#summaries + 1] = string.format("%d stray bytes", item.bytes:len())
        elseif item.kind == "piece" then
            local text = item.total and string.format("%d of %d bytes", item.have, item.total)
                or string.format("%d bytes, too few to tell the frame's length", item.have)
            local piece = tree:add(f.piece, tvb()):append_text(" (" .. text .. ")")
            if result.reassembled_in then piece:add(f.reassembled_in, result.reassembled_in) end
            summaries[#summaries + 1] = "piece of a frame: " .. text
        else
            local frame_tvb
            if #item.pieces > 1 or item.at < 0 then
                frame_tvb = item.bytes:tvb("Reassembled CYNOR frame")
                tree:add(f.pieces, #item.pieces)
                for _, number in ipairs(item.pieces) do tree:add(f.piece_frame, number) end
            else
                frame_tvb = tvb(item.at, item.bytes:len()):tvb()
            end
            local answer, summary = dissect_frame(frame_tvb, pinfo, tree,
                direction == WRITTEN, result.family, result.asked)
            if answer and not pinfo.visited then requests[handle] = answer end
            summaries[#summaries + 1] = summary
        end
    end
    return table.concat(summaries, "; ")
end

local captured = Proto("cynor_capture", "CYNOR capture")
captured.fields = {}

function captured.dissector(tvb, pinfo, tree)
    if tvb:len() < 4 then return 0 end
    pinfo.cols.protocol = "CYNOR"
    local direction, handle, hint = tvb(0, 1):uint(), tvb(1, 2):uint(), tvb(3, 1):uint()
    local root = tree:add(captured, tvb(), "CYNOR capture: " ..
        (direction == WRITTEN and "written" or "read") .. ", channel " .. handle)
    root:add(f.direction, tvb(0, 1))
    root:add(f.handle, tvb(1, 2))
    root:add(f.family, tvb(3, 1))
    local piece = tvb(4):tvb()
    local result = results[pinfo.number]
    if result == nil then
        result = first_pass(piece, pinfo, direction, handle, hint)
        results[pinfo.number] = result
    end
    pinfo.cols.src = direction == WRITTEN and "host" or ("channel " .. handle)
    pinfo.cols.dst = direction == WRITTEN and ("channel " .. handle) or "host"
    pinfo.cols.info = show_items(piece, pinfo, root, result, direction, handle)
    return tvb:len()
end

DissectorTable.get("wtap_encap"):add(wtap_encaps.USER0, captured)

-- ---- TCP: frames reassembled by TCP, requests toward the preference's ports -------------------

function cynor.dissector(tvb, pinfo, tree)
    pinfo.cols.protocol = "CYNOR"
    local request = pinfo.dst_port == pinfo.match_uint
    local offset, summaries = 0, {}
    local key = tostring(pinfo.src) .. ":" .. pinfo.src_port .. ">" .. tostring(pinfo.dst)
    while offset < tvb:len() do
        local rest = tvb(offset):tvb()
        local get = function(i) return rest(i, 1):uint() end
        if get(0) ~= START_BYTE then
            local skip = 1
            while skip < rest:len() and get(skip) ~= START_BYTE do skip = skip + 1 end
            tree:add(f.stray, rest(0, skip)):add_proto_expert_info(e.stray)
            summaries[#summaries + 1] = string.format("%d stray bytes", skip)
            offset = offset + skip
            goto continue
        end
        local asked = not request and requests[key] or nil
        local family = asked and asked.family or nil
        if request and rest:len() > ADDRESS + 1 then
            family = request_family(key, get(FRAME_TYPE), 0, get(ADDRESS + 1))
        elseif family == nil and rest:len() > FRAME_TYPE then
            family = family_of(get(FRAME_TYPE), 0, 0)
        end
        local total = frame_length(get, rest:len(), request, family)
        if total == nil or total > rest:len() then
            pinfo.desegment_offset = offset
            pinfo.desegment_len = total and total - rest:len() or DESEGMENT_ONE_MORE_SEGMENT
            return tvb:len()
        end
        local answer, summary = dissect_frame(rest(0, total):tvb(), pinfo, tree, request,
            family, asked)
        if answer then
            requests[tostring(pinfo.dst) .. ":" .. pinfo.dst_port .. ">" .. tostring(pinfo.src)] =
                answer
        end
        summaries[#summaries + 1] = summary
        offset = offset + total
        ::continue::
    end
    pinfo.cols.info = table.concat(summaries, "; ")
    return tvb:len()
end

local tcp_ports = DissectorTable.get("tcp.port")

function cynor.prefs_changed()
    tcp_ports:remove_all(cynor)
    local ports = tostring(cynor.prefs.tcp_ports)
    if ports ~= "" then tcp_ports:add(ports, cynor) end
end
