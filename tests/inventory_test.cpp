// An inventory as directories export it: UTF-8 with or without its byte
// order mark, UTF-16 with one, CR LF or LF, a list of names or a CSV
// export whose Name column holds them; any other text refused, saying
// where.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "reader_helpers.h"

namespace {

class Inventory : public LogFolder {
protected:
	// startlog --machines on a fleet of pc1 and pc2 with the inventory
	// given.
	Output Machines(const std::string &inventory)
	{
		mkdir(dir.file("fleet").c_str(), 0755);
		Log("fleet/pc1", PC1);
		Log("fleet/pc2", PC2);
		WriteFile(dir.file("inventory"), inventory);
		return Startlog(dir.path(), {"--machines", "--format=csv", "--inventory=inventory", "fleet"});
	}
};

// Each row of startlog's CSV of machines as "name", "name no log" or
// "name unlisted".
std::set<std::string> Rows(const std::string &csv)
{
	std::set<std::string> rows;
	std::istringstream lines(csv);
	std::string line;
	std::getline(lines, line);
	EXPECT_EQ(line, "machine,first_start,last_start,starts,days,busiest_day,busiest_starts,days_since_last,"
			"night_starts,weekend_starts,unlisted,state,reason");
	while (std::getline(lines, line)) {
		std::vector<std::string> fields;
		std::istringstream split(line);
		for (std::string field; std::getline(split, field, ',');)
			fields.push_back(field);
		if (!line.empty() && line.back() == ',')
			fields.push_back("");  // an empty reason
		if (fields.size() != 13) {
			ADD_FAILURE() << "a row of " << fields.size() << " fields: " << line;
			continue;
		}
		EXPECT_TRUE(fields[10] == "yes" || fields[10] == "no") << line;
		rows.insert(fields[0] + (fields[11] == "no log" ? " no log" : "") + (fields[10] == "yes" ? " unlisted" : ""));
	}
	return rows;
}

// UTF-8 text as UTF-16 of either order, with its byte order mark.
std::string Utf16(const std::u16string &text, bool big)
{
	std::string bytes = big ? "\xFE\xFF" : "\xFF\xFE";
	for (char16_t unit : text) {
		char high = (char)(unit >> 8), low = (char)(unit & 0xFF);
		bytes += big ? high : low;
		bytes += big ? low : high;
	}
	return bytes;
}

struct Case {
	const char *what;
	std::string inventory;
	std::set<std::string> rows;
};

TEST_F(Inventory, AsDirectoriesExportIt)
{
	const std::string ps51 =
	    "#TYPE Microsoft.ActiveDirectory.Management.ADComputer\r\n"
	    "\"DistinguishedName\",\"DNSHostName\",\"Enabled\",\"Name\",\"ObjectClass\",\"ObjectGUID\","
	    "\"SamAccountName\",\"SID\",\"UserPrincipalName\"\r\n"
	    "\"CN=PC1,OU=Front Office, Main,DC=corp,DC=example\",\"pc1.corp.example\",\"True\",\"PC1\",\"computer\","
	    "\"0b1d6f43-9c0e-4c57-a3a1-5c1e0f8d2a11\",\"PC1$\",\"S-1-5-21-1004336348-1177238915-682003330-1104\",\r\n"
	    "\"CN=PC3 \"\"lab\"\",OU=Lab,DC=corp,DC=example\",\"pc3.corp.example\",\"False\",\"pc3\",\"computer\","
	    "\"8e2f0c11-4b7d-4a8e-9f53-2d6c7b0e4f90\",\"PC3$\",\"S-1-5-21-1004336348-1177238915-682003330-1105\",\r\n";
	const std::string ps7 =
	    "\"Description\",\"DistinguishedName\",\"name\",\"SamAccountName\"\n"
	    "\"the front desk,\nby the door\",\"CN=PC2,DC=corp,DC=example\",\"pc2\",\"PC2$\"\n"
	    "\"\",\"CN=PC4,DC=corp,DC=example\",\"pc4\",\"PC4$\"\n";
	const std::vector<Case> cases = {
	    {"plain, LF", "pc1\npc3\n", {"pc1", "pc2 unlisted", "pc3 no log"}},
	    {"CR LF, a comment, a blank line, any case", "# the office\r\n\r\nPC1\r\n  pc2\t\r\n", {"pc1", "pc2"}},
	    {"UTF-8 mark before a comment", "\xEF\xBB\xBF# the office\npc2\n", {"pc1 unlisted", "pc2"}},
	    {"UTF-8 mark before the first name", "\xEF\xBB\xBFpc1\n", {"pc1", "pc2 unlisted"}},
	    {"UTF-16 LE, CR LF", Utf16(u"pc1\r\nb\u00fcro\r\n", false), {"pc1", "pc2 unlisted", "b\u00fcro no log"}},
	    {"UTF-16 BE, beyond the BMP", Utf16(u"pc2\n\U0001F5A5-3\n", true),
		{"pc1 unlisted", "pc2", "\U0001F5A5-3 no log"}},
	    {"Windows PowerShell 5.1 Export-Csv", ps51, {"pc1", "pc2 unlisted", "pc3 no log"}},
	    {"PowerShell 7 Export-Csv, a value over two lines", ps7, {"pc1 unlisted", "pc2", "pc4 no log"}},
	    {"CSV unquoted", "cn,name,os\nx,pc2,Windows 11\n", {"pc1 unlisted", "pc2"}},
	    {"one quoted column with its header", "\"Name\"\r\n\"pc1\"\r\n\"pc3\"\r\n", {"pc1", "pc2 unlisted", "pc3 no log"}},
	    {"quoted names without a header", "\"pc1\"\n\"pc2\"\n", {"pc1", "pc2"}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		Output run = Machines(c.inventory);
		EXPECT_EQ(run.status, 0) << run.err;
		EXPECT_EQ(run.err, "");
		EXPECT_EQ(Rows(run.out), c.rows);
	}
}

TEST_F(Inventory, OtherTextRefused)
{
	const struct {
		std::string inventory, message;
	} cases[] = {
	    {"pc1\npc2\nm\xFCller\n", "inventory: not UTF-8: byte 0xfc on line 3"},
	    {"pc1\n\xEF\xBB\xBF\xC3\n", "inventory: not UTF-8: byte 0xc3 on line 2"},
	    {std::string("p\0c\0\x31\0", 6), "inventory: not UTF-8: byte 0x00 on line 1"},
	    {Utf16(u"pc1\n", false) + std::string("\x3D\xD8\n\0", 4), "inventory: not UTF-16: a lone surrogate 0xd83d on line 2"},
	    {Utf16(u"pc1\n", true) + "p", "inventory: not UTF-16: an odd byte 0x70 at the end on line 2"},
	    {"pc1\n" + std::string(5000, 'x') + "\n", "inventory: a line too long for a machine's name"},
	    {"Name,DNSHostName\n\"pc1,pc1.corp\n", "inventory: a quote not closed, from line 2"},
	    {"DNSHostName,Name\npc1.corp,pc1\n\npc2.corp\n", "inventory: no Name value on line 4"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.message);
		Output run = Machines(c.inventory);
		EXPECT_EQ(run.status, 1);
		EXPECT_EQ(run.err, "startlog: " + c.message + "\n");
		EXPECT_EQ(run.out, "");
	}
}

}  // namespace
