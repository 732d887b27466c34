"""Channel renames as a client sends them, and how one shows in what the program sends back."""


def rename(device_name, channel, name):
    """The set_channel_name command."""
    return {"action": "set_channel_name", "payload": {"device_name": device_name, "channel": channel, "name": name}}


def carries(message, command):
    """Whether `message` shows the rename of `command` applied: its ChannelNameUpdate, or the
    ChannelNamesSnapshot that a client that fell behind gets instead."""
    wanted = command["payload"]
    if message.get("type") == "ChannelNameUpdate":
        return message["payload"] == wanted
    if message.get("type") == "ChannelNamesSnapshot":
        return message["payload"].get(wanted["device_name"], {}).get(str(wanted["channel"])) == wanted["name"]
    return False
