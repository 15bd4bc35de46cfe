// The report page's table and drawings, from the data the page carries.
// Without this script the page still reads: its summary, and the first
// rows of the table as written.
"use strict";
(function () {
	const data = JSON.parse(document.getElementById("data").textContent);
	const DAY_NAMES = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"];
	const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];
	const MINUTE = 61; // a minute's seconds, a leap second among them
	const PAGE = 100;
	const NO_LOG = 1, UNLISTED = 2, UNREADABLE = 4, REFUSED = 8;
	// A row: name, first day and time, last day and time, starts, days,
	// busiest day and its starts, night starts, weekend starts, flags.
	const rows = data.rows;

	function two(n) {
		return (n < 10 ? "0" : "") + n;
	}
	function dateText(day) {
		return new Date(day * 86400000).toISOString().slice(0, 10);
	}
	function weekday(day) {
		return (((day + 4) % 7) + 7) % 7; // 1970-01-01 was a Thursday
	}
	function momentText(day, time) {
		const minutes = Math.floor(time / MINUTE);
		return DAY_NAMES[weekday(day)] + " " + dateText(day) + " " + two(Math.floor(minutes / 60)) + ":" +
			two(minutes % 60) + ":" + two(time % MINUTE);
	}
	function thousands(n) {
		return String(n).replace(/\B(?=(\d{3})+(?!\d))/g, ",");
	}
	function moment(day, time) {
		return day === null ? null : day * 1440 * MINUTE + time;
	}

	// The columns as the text table has them: what a cell shows, and what
	// it sorts by (null, shown empty or as a word, sorts last).
	const columns = [
		{ key: (r) => r[0], text: (r) => r[0] },
		{ key: (r) => moment(r[1], r[2]), text: (r) => (r[1] === null ? "" : momentText(r[1], r[2])) },
		{
			key: (r) => moment(r[3], r[4]),
			text: (r) => (r[3] !== null ? momentText(r[3], r[4]) : r[11] & NO_LOG ? "no log" :
				r[11] & UNREADABLE ? "unreadable" : r[11] & REFUSED ? "refused" : "never"),
		},
		{ key: (r) => r[5], text: (r) => String(r[5]) },
		{ key: (r) => r[6], text: (r) => String(r[6]) },
		{ key: (r) => r[7], text: (r) => (r[7] === null ? "" : dateText(r[7])) },
		{ key: (r) => (r[7] === null ? null : r[8]), text: (r) => (r[7] === null ? "" : String(r[8])) },
		{ key: (r) => (r[3] === null ? null : data.reference - r[3]), text: (r) => (r[3] === null ? "" : String(data.reference - r[3])) },
		{ key: (r) => r[9], text: (r) => String(r[9]) },
		{ key: (r) => r[10], text: (r) => String(r[10]) },
	];
	if (data.inventory)
		columns.push({ key: (r) => (r[11] & UNLISTED ? 1 : 0), text: (r) => (r[11] & UNLISTED ? "yes" : "") });

	const table = document.getElementById("machines");
	const body = table.tBodies[0];
	const headers = Array.from(table.tHead.rows[0].cells);
	const pager = document.getElementById("pager");
	const search = document.getElementById("search");
	const lowered = rows.map((r) => r[0].toLowerCase());
	let order = rows.map((r, i) => i); // the rows as sorted, before the search
	let shown = order; // and those the search keeps
	let first = 0; // the first row of the page shown
	let sorted = -1, descending = false;

	function cell(tr, text, numeric) {
		const td = document.createElement("td");
		td.textContent = text;
		if (numeric)
			td.className = "number";
		tr.appendChild(td);
	}
	function render() {
		const rowsShown = document.createDocumentFragment();
		for (let n = first; n < Math.min(first + PAGE, shown.length); n++) {
			const r = rows[shown[n]];
			const tr = document.createElement("tr");
			tr.dataset.machine = r[0];
			tr.dataset.index = shown[n];
			tr.tabIndex = 0;
			columns.forEach((column, c) => cell(tr, column.text(r), c >= 3 && c != 5 && c < 10));
			rowsShown.appendChild(tr);
		}
		body.replaceChildren(rowsShown);
		const what = search.value ? " holding \u201c" + search.value + "\u201d" : "";
		pager.querySelector("output").textContent = shown.length === 0 ? "No machine" + what :
			"Machines " + thousands(first + 1) + "\u2013" + thousands(Math.min(first + PAGE, shown.length)) + " of " +
			thousands(shown.length) + what;
		pager.querySelector("[data-page=previous]").disabled = first === 0;
		pager.querySelector("[data-page=next]").disabled = first + PAGE >= shown.length;
	}
	function narrow() {
		const text = search.value.toLowerCase();
		shown = text ? order.filter((i) => lowered[i].includes(text)) : order;
		first = 0;
		render();
	}

	// A click sorts by the column, a second the other way; ties keep the
	// order they had, the empty last either way.
	function sortBy(c) {
		descending = sorted === c ? !descending : false;
		sorted = c;
		const keys = rows.map(columns[c].key);
		const way = descending ? -1 : 1;
		order = rows.map((r, i) => i).sort((a, b) => {
			const x = keys[a], y = keys[b];
			if (x === null || y === null)
				return x === y ? a - b : x === null ? 1 : -1;
			return x < y ? -way : x > y ? way : a - b;
		});
		headers.forEach((th, n) => th.setAttribute("aria-sort", n !== c ? "none" : descending ? "descending" : "ascending"));
		narrow();
	}

	// A drawing: squares in rows and columns, each of a step of the scale.
	const SVG = "http://www.w3.org/2000/svg";
	const CELL = 11, GAP = 2;
	function element(name, attributes, parent) {
		const e = document.createElementNS(SVG, name);
		for (const a in attributes)
			e.setAttribute(a, attributes[a]);
		if (parent)
			parent.appendChild(e);
		return e;
	}
	function text(parent, x, y, words, anchor) {
		const t = element("text", { x: x, y: y }, parent);
		if (anchor)
			t.setAttribute("text-anchor", anchor);
		t.textContent = words;
		return t;
	}
	// The steps of a count: 0, then four from their least counts; a
	// machine's days as the pictures draw them (1, 2, 3-4, 5 and more),
	// else the darkest for the busiest quarter of the counts that are not 0.
	const FIXED = [1, 2, 3, 5];
	function scale(counts, fixed) {
		const some = counts.filter((n) => n > 0).sort((a, b) => a - b);
		const at = (q) => some[Math.min(some.length - 1, Math.floor(q * some.length))];
		const least = fixed || some.length === 0 ? FIXED.slice() : [1, at(0.25), at(0.5), at(0.75)];
		for (let i = 1; i < 4; i++)
			least[i] = Math.max(least[i], least[i - 1] + 1);
		const step = (n) => (n <= 0 ? 0 : n >= least[3] ? 4 : n >= least[2] ? 3 : n >= least[1] ? 2 : 1);
		return { step: step, least: least };
	}
	// The steps' squares and their counts, on a line from y.
	function legend(svg, y, what, least) {
		text(svg, 0, y + CELL - 1, what);
		let x = 6 * what.length + 8; // the font's width, near enough: the svg is not laid out yet
		for (let k = 0; k <= 4; k++) {
			const from = k === 0 ? 0 : least[k - 1], to = k === 0 ? 0 : k === 4 ? null : least[k] - 1;
			const words = to === null ? thousands(from) + "+" : from === to ? thousands(from) :
				thousands(from) + "\u2013" + thousands(to);
			element("rect", { x: x, y: y, width: CELL, height: CELL, rx: 2, class: "s" + k }, svg);
			text(svg, x + CELL + 3, y + CELL - 1, words);
			x += CELL + 10 + 6 * words.length;
		}
	}
	function square(svg, x, y, step, title) {
		const r = element("rect", { x: x, y: y, width: CELL, height: CELL, rx: 2, class: "s" + step }, svg);
		element("title", {}, r).textContent = title;
	}
	// The year up to the reference day, a column a week from Monday.
	function drawYear(counts, firstDay, label, fixed) {
		const from = firstDay - ((weekday(firstDay) + 6) % 7);
		const weeks = Math.ceil((data.reference - from + 1) / 7);
		const left = 30, top = 20;
		const svg = element("svg", { width: left + weeks * (CELL + GAP), height: top + 7 * (CELL + GAP) + 24, role: "img" });
		element("title", {}, svg).textContent = label;
		const { step, least } = scale(counts, fixed);
		legend(svg, top + 7 * (CELL + GAP) + 8, fixed ? "Starts a day:" : "The fleet's starts a day:", least);
		["Mon", "Wed", "Fri"].forEach((name, n) => text(svg, 0, top + (2 * n + 1) * (CELL + GAP) - 3, name));
		for (let day = from; day <= data.reference; day++) {
			const week = Math.floor((day - from) / 7), row = (weekday(day) + 6) % 7;
			const x = left + week * (CELL + GAP), y = top + row * (CELL + GAP);
			if (row === 0 && new Date(day * 86400000).getUTCDate() <= 7)
				text(svg, x, 12, MONTHS[new Date(day * 86400000).getUTCMonth()]);
			if (day < firstDay)
				continue;
			const n = counts[day - firstDay];
			square(svg, x, y, step(n), dateText(day) + ": " + (n === 1 ? "1 start" : thousands(n) + " starts"));
		}
		return svg;
	}
	// The week's hours, a row a weekday from Monday.
	function drawWeek(week, label) {
		const left = 30, top = 16;
		const svg = element("svg", { width: left + 24 * (CELL + GAP), height: top + 7 * (CELL + GAP) + 24, role: "img" });
		element("title", {}, svg).textContent = label;
		const { step, least } = scale(week);
		legend(svg, top + 7 * (CELL + GAP) + 8, "Starts in an hour:", least);
		for (let hour = 0; hour < 24; hour += 3)
			text(svg, left + hour * (CELL + GAP), 11, two(hour));
		for (let row = 0; row < 7; row++) {
			const day = (row + 1) % 7;
			text(svg, 0, top + row * (CELL + GAP) + CELL - 1, DAY_NAMES[day]);
			for (let hour = 0; hour < 24; hour++) {
				const n = week[day * 24 + hour];
				square(svg, left + hour * (CELL + GAP), top + row * (CELL + GAP), step(n),
					DAY_NAMES[day] + " " + two(hour) + ":00\u2013" + two(hour) + ":59: " +
					(n === 1 ? "1 start" : thousands(n) + " starts"));
			}
		}
		return svg;
	}

	// A machine's year of days, as the page holds it: for each day with a
	// start, the days since the one before, a dot, and an hour a start.
	function machineDays(detail) {
		const firstDay = data.reference - 364;
		const counts = new Array(365).fill(0), week = new Array(168).fill(0);
		let day = firstDay - 1;
		for (const entry of detail ? detail.split(" ") : []) {
			const dot = entry.indexOf(".");
			day += Number(entry.slice(0, dot));
			for (const hour of entry.slice(dot + 1)) {
				counts[day - firstDay]++;
				week[weekday(day) * 24 + parseInt(hour, 36)]++;
			}
		}
		return { counts: counts, week: week, firstDay: firstDay };
	}

	function detailOf(tr) {
		const r = rows[Number(tr.dataset.index)], index = Number(tr.dataset.index);
		const section = document.createElement("section");
		section.dataset.detail = r[0];
		const heading = document.createElement("h3");
		heading.textContent = r[0];
		section.appendChild(heading);
		const list = document.createElement("dl");
		columns.forEach((column, c) => {
			if (c === 0)
				return;
			const dt = document.createElement("dt"), dd = document.createElement("dd");
			dt.textContent = headers[c].textContent;
			dd.textContent = column.text(r) || "\u2014";
			list.append(dt, dd);
		});
		section.appendChild(list);
		const days = index < data.details.length ? machineDays(data.details[index]) : null;
		const year = days ? days.counts.reduce((a, b) => a + b, 0) : 0;
		if (days && year === 0) {
			const note = document.createElement("p");
			note.textContent = "No start in the year to " + dateText(data.reference) + ".";
			section.appendChild(note);
		} else if (days) {
			const caption = document.createElement("p");
			caption.textContent = "The year to " + dateText(data.reference) + ": " +
				(year === 1 ? "1 start" : thousands(year) + " starts") + ", by day and by hour of the week.";
			section.append(caption, drawYear(days.counts, days.firstDay, r[0] + ": starts a day", true),
				drawWeek(days.week, r[0] + ": starts by hour of the week"));
		} else {
			const note = document.createElement("p");
			note.textContent = "This page holds the days of the first " + thousands(data.details.length) +
				" machines in the table\u2019s first order only, to stay small enough to open.";
			section.appendChild(note);
		}
		return section;
	}
	function toggle(tr) {
		const next = tr.nextElementSibling;
		if (next && next.classList.contains("detail")) {
			next.remove();
			return;
		}
		const row = document.createElement("tr"), td = document.createElement("td");
		row.className = "detail";
		td.colSpan = columns.length;
		td.appendChild(detailOf(tr));
		row.appendChild(td);
		tr.after(row);
	}

	headers.forEach((th, c) => th.querySelector("button").addEventListener("click", () => sortBy(c)));
	search.addEventListener("input", narrow);
	pager.querySelector("[data-page=previous]").addEventListener("click", () => {
		first = Math.max(0, first - PAGE);
		render();
	});
	pager.querySelector("[data-page=next]").addEventListener("click", () => {
		first += PAGE;
		render();
	});
	body.addEventListener("click", (event) => {
		const tr = event.target.closest("tr[data-machine]");
		if (tr)
			toggle(tr);
	});
	body.addEventListener("keydown", (event) => {
		const tr = event.target.closest("tr[data-machine]");
		if (tr && (event.key === "Enter" || event.key === " ")) {
			event.preventDefault();
			toggle(tr);
		}
	});

	const fleet = document.getElementById("fleet");
	const total = data.week.reduce((a, b) => a + b, 0);
	fleet.append(drawYear(data.days, data.reference - 364, "The fleet's starts a day"),
		drawWeek(data.week, "The fleet's starts by hour of the week"));
	fleet.querySelector("figcaption").textContent = "The fleet\u2019s starts in the year to " +
		dateText(data.reference) + " by day, and all its starts by hour of the week: " +
		(total === 1 ? "1 start" : thousands(total) + " starts") + ".";
	fleet.hidden = false;
	document.body.classList.add("scripted");
	render();
})();
