# The lines of $WORK/times ("name seconds maxrss_kb"), with median(name), the median of a measure's
# seconds, and peak(name), its highest resident memory in MB. The benchmark's own report follows in
# a second program file (awk -f medians.awk -f REPORT).
function median(name,   n, i, j, t, v) {
  n = 0
  for (i = 1; i <= count; ++i) if (names[i] == name) v[++n] = secs[i]
  for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
  return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
}
function peak(name,   i, m) {
  m = 0
  for (i = 1; i <= count; ++i) if (names[i] == name && rss[i] > m) m = rss[i]
  return m / 1024
}
{ ++count; names[count] = $1; secs[count] = $2; rss[count] = $3 }
